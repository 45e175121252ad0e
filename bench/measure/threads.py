"""The package's Jacobi sweeps and solves on two threads beside one, in wall-clock
time, which is what sharing the work between threads shortens."""

from functools import partial

from settings import MAX_ITER, THETA

from measure.measured_model import solve
from measure.timing import best_of_timings, paired_costs, wall_ns

THREADS = 2


def thread_speedup(model):
    """ns per sweep on one thread and on THREADS, from solves of k and 2k sweeps of the
    Model already solved (theta 0, so no early stop), and ns of its solve to THETA on
    each."""
    solve(model.model, MAX_ITER, THETA)  # makes the copy, if nothing has yet

    def sweeps_on(threads, size):
        return wall_ns(lambda: solve(model.model, size, threads=threads))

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
            threads: partial(wall_ns, partial(solve, model.model, MAX_ITER, THETA, threads=threads))
            for threads in (1, THREADS)
        },
        model.repeats,
    )
    return {
        "threads": THREADS,
        "sweep_ns": {"one": per_sweep["reference"], "more": per_sweep["ours"]},
        "solve_ns": {"one": solves[1], "more": solves[THREADS]},
    }
