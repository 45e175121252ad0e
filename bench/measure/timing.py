"""How the benchmark times: CPU times of the measuring thread, so that other processes
on a shared machine add no waiting to them (wall-clock times where the work is shared
between threads), each the best of a few repeats, and costs per unit of work as the
difference of two sizes of it, which cancels every fixed cost of a call."""

import math
import time
from functools import partial

from settings import MIN_TIMED_NS


def elapsed_ns(call, clock=time.thread_time_ns):
    """The ns of call() by clock: the CPU time of the measuring thread, unless the work
    is shared between threads and the clock is the wall clock (time.perf_counter_ns)."""
    start = clock()
    call()
    return clock() - start


def cpu_ns_after(prepare, run):
    """The CPU time of run(prepare()), the preparing untimed."""
    prepared = prepare()
    return elapsed_ns(partial(run, prepared))


def best_of(repeats, call):
    return min(elapsed_ns(call) for _ in range(repeats))


def best_in_turn(calls, repeats):
    """The best CPU time of each of calls, a dict of callables, over repeats rounds that
    each run every call once."""
    return best_of_timings({key: partial(elapsed_ns, call) for key, call in calls.items()}, repeats)


def best_of_timings(timings, repeats):
    """The least ns that each of timings, a dict of callables that each time one run and
    return its ns, gives over repeats rounds that each run every one once."""
    best = dict.fromkeys(timings, math.inf)
    for _ in range(repeats):
        for key, timing in timings.items():
            best[key] = min(best[key], timing())
    return best


def paired_costs(ours, reference, small, large, work, repeats):
    """Cost per unit of work of ours and of the reference (costs_in_turn)."""
    return costs_in_turn({"ours": ours, "reference": reference}, small, large, work, repeats)


def costs_in_turn(calls, small, large, work, repeats):
    """Cost per unit of work of each of calls, a dict of callables call(size) that
    return nanoseconds, as (time(large) - time(small)) / (work(large) - work(small))
    with every time the best of repeats; all the calls alternate within each repeat so
    that all see the same machine."""
    best = best_of_timings(
        {
            (name, size): partial(call, size)
            for name, call in calls.items()
            for size in (small, large)
        },
        repeats,
    )
    units = work(large) - work(small)
    return {name: (best[name, large] - best[name, small]) / units for name in calls}


def timed_size(call, smallest):
    """A size for call(size) whose difference from twice that size stands out: the
    work of size takes MIN_TIMED_NS and three times the call's fixed cost, as
    estimated from calls of a pilot size and three times that size. The pilot grows
    until its work, not the fixed cost and its noise, makes most of the difference."""
    pilot = smallest
    while True:
        once, thrice = call(pilot), call(3 * pilot)
        if thrice - once >= once or pilot >= 1e7:
            break
        pilot *= 4
    per_unit = max((thrice - once) / (2 * pilot), 1.0)
    fixed = max(0.0, once - per_unit * pilot)
    return max(smallest, math.ceil(max(MIN_TIMED_NS, 3 * fixed) / per_unit))
