"""The package's methods solving the same model to the same theta, each a whole first
solve on a Model made for it (untimed)."""

from functools import partial

from settings import MAX_ITER, THETA

from measure.measured_model import solve
from measure.timing import best_of_timings, cpu_ns_after

METHODS = ("vi", "vigs", "pi", "mpi")


def method_solves(model):
    """ns of each method's solve and its sweeps (pi and mpi: iterations, and mpi's
    evaluation sweeps, the package's default); None for pi where the model does not
    time policy iteration."""
    methods = [method for method in METHODS if method != "pi" or model.pi_solves != "none"]
    solves = {
        method: partial(solve, sweeps=MAX_ITER, theta=THETA, method=method) for method in methods
    }
    best = best_of_timings(
        {
            method: partial(cpu_ns_after, model.fresh_model, solved)
            for method, solved in solves.items()
        },
        model.repeats,
    )
    timed = dict.fromkeys(METHODS)
    for method, solved in solves.items():
        solution = solved(model.model)
        timed[method] = {"ns": best[method], "n_iter": solution.n_iter}
        if method == "mpi":
            timed[method]["evaluation_sweeps"] = solution.arguments["evaluation_sweeps"]
    return timed
