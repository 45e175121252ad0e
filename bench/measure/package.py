"""The package's solve beside the vi_cpp call it stands for, in ns of whole calls from
Python: a first solve, one stopped by max_iter, a second solve of the same Model and a
solve with its progress bar."""

import contextlib
import os
from functools import partial

import _zelvane_core as zc
from settings import MAX_ITER, THETA

from measure.measured_model import solve
from measure.timing import best_of_timings, cpu_ns_after, elapsed_ns


def package_calls(model):
    """The solve to THETA and the one stopped at half its sweeps, each on a Model made
    for it (untimed, as the index is for vi_cpp) beside vi_cpp with the same
    arguments; a second solve of one sweep beside the package's sweep; the solve with
    and without its progress bar."""
    sweeps = solve(model.model, MAX_ITER, THETA).n_iter  # the long solve makes the copy
    return {
        "solve": first_solves(model, MAX_ITER),
        "stopped": first_solves(model, max(1, sweeps // 2)),
        "second_solve": second_solve(model),
        "progress": progress_cost(model),
    }


def first_solves(model, max_iter):
    def package():
        return cpu_ns_after(model.fresh_model, partial(solve, sweeps=max_iter, theta=THETA))

    def module():
        return elapsed_ns(lambda: zc.vi_cpp(*model.planner_args(max_iter, THETA)))

    best = best_of_timings({"package": package, "vi_cpp": module}, model.repeats)
    return {"max_iter": max_iter, "sweeps": solve(model.model, max_iter, THETA).n_iter} | best


def second_solve(model):
    """A solve of one sweep of the Model already solved, and the package's sweep of it,
    as the difference of solves of k and 2k sweeps."""

    def sweeps_of(size):
        return elapsed_ns(lambda: solve(model.model, size))

    k = model.timed_sweeps(sweeps_of)
    best = best_of_timings(
        {
            "one_sweep_solve": lambda: elapsed_ns(lambda: solve(model.model, 1, THETA)),
            k: partial(sweeps_of, k),
            2 * k: partial(sweeps_of, 2 * k),
        },
        model.repeats,
    )
    return {"ns": best["one_sweep_solve"], "sweep_ns": (best[2 * k] - best[k]) / k}


def progress_cost(model):
    """Solves to THETA of the Model already solved, with the bar and without, the bar
    written to a stream that nobody reads."""
    with open(os.devnull, "w") as nowhere, contextlib.redirect_stderr(nowhere):
        return best_of_timings(
            {
                name: partial(
                    elapsed_ns, partial(solve, model.model, MAX_ITER, THETA, progress=shown)
                )
                for name, shown in (("bar", True), ("no_bar", False))
            },
            model.repeats,
        )
