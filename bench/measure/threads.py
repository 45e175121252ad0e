"""The package's Jacobi sweeps and solves on two threads beside one, in wall-clock
time, which is what sharing the work between threads shortens; and how many cores the
sweeps on two threads had, which another process on the machine may take."""

import time
from functools import partial

from settings import MAX_ITER, THETA

from measure.measured_model import solve
from measure.timing import best_of_timings, elapsed_ns, paired_costs

THREADS = 2


def thread_speedup(model):
    """ns per sweep on one thread and on THREADS, from solves of k and 2k sweeps of the
    Model already solved (theta 0, so no early stop), ns of its solve to THETA on each,
    and the cores that one solve of 2k sweeps on THREADS used."""
    solve(model.model, MAX_ITER, THETA)  # makes the copy, if nothing has yet

    def sweeps_on(threads, size):
        return elapsed_ns(lambda: solve(model.model, size, threads=threads), time.perf_counter_ns)

    k = model.timed_sweeps(partial(sweeps_on, 1))
    per_sweep = paired_costs(
        partial(sweeps_on, THREADS),
        partial(sweeps_on, 1),
        k,
        2 * k,
        lambda size: size,
        model.repeats,
    )
    solves = best_of_timings(
        {
            threads: partial(
                elapsed_ns,
                partial(solve, model.model, MAX_ITER, THETA, threads=threads),
                time.perf_counter_ns,
            )
            for threads in (1, THREADS)
        },
        model.repeats,
    )
    return {
        "threads": THREADS,
        "sweep_ns": {"one": per_sweep["reference"], "more": per_sweep["ours"]},
        "solve_ns": {"one": solves[1], "more": solves[THREADS]},
        "cores_used": cores_used(lambda: solve(model.model, 2 * k, threads=THREADS)),
    }


def cores_used(call):
    """The CPU time of the process's threads during call() over its wall-clock time."""
    cpu, wall = time.process_time_ns(), time.perf_counter_ns()
    call()
    return (time.process_time_ns() - cpu) / (time.perf_counter_ns() - wall)
