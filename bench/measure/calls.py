"""Times of whole calls from Python, in ns, conversions and result included: each
planner at max_iter = 1, whose time beyond one sweep is the call's fixed cost, and
solves to THETA: vi_cpp beside each baseline's, pi_cpp beside exact policy
iteration."""

import sys

import _zelvane_bench as zb
import _zelvane_core as zc
from settings import BASELINES, EXACT_SOLVE_SECONDS, MAX_ITER, THETA

from measure.timing import best_in_turn, best_of, elapsed_ns


def whole_calls(model):
    """The calls at max_iter = 1 and the rows pi_cpp reads in its one iteration; the
    vi_cpp solve and the baselines' (None for one that cannot run here), with their
    sweeps; and the policy-iteration solves that the model times (None for those it
    does not), with their iterations."""
    repeats = max(2, model.repeats // 2)
    at_1 = {
        "vi_cpp": best_of(model.repeats, lambda: zc.vi_cpp(*model.planner_args(1))),
        "vigs_cpp": best_of(model.repeats, lambda: zc.vigs_cpp(*model.planner_args(1))),
        "pi_cpp": best_of(model.repeats, lambda: zc.pi_cpp(*model.pi_args(1))),
    }
    solved = zc.vi_cpp(*model.planner_args(MAX_ITER, THETA))
    vi_solve = best_of(repeats, lambda: zc.vi_cpp(*model.planner_args(MAX_ITER, THETA)))
    return {
        "at_1": at_1,
        "pi_one_iteration_rows": zb.reference_pi(*model.pi_args(1))[2],
        "vi_solve": {"ns": vi_solve, "sweeps": solved["n_iter"]},
        "baseline_solves": baseline_solves(model, repeats),
        "pi_solve": pi_solve(model, repeats),
        "exact_pi": exact_pi_solve(model, repeats),
    }


def baseline_solves(model, repeats):
    """Each baseline's solve, timed in turn; the run ends when two baselines' values or
    policies differ."""
    sparse_model = model.sparse
    sweep_counts = {}
    first_solve = None
    for name in sparse_model.baselines:
        values, policy, sweep_counts[name] = sparse_model.solve(name, THETA, MAX_ITER)
        if first_solve is None:
            first_solve = (values.tobytes(), policy.tolist())
        elif (values.tobytes(), policy.tolist()) != first_solve:
            sys.exit(f"{model.name}: the {name} solve differs from the other baselines'")
    solve_ns = best_in_turn(
        {
            name: (lambda name=name: sparse_model.solve(name, THETA, MAX_ITER))
            for name in sparse_model.baselines
        },
        repeats,
    )
    solves = dict.fromkeys(BASELINES)
    solves.update({name: {"ns": solve_ns[name], "sweeps": sweep_counts[name]} for name in solve_ns})
    return solves


def pi_solve(model, repeats):
    if model.pi_solves == "none":
        return None
    iterations = zc.pi_cpp(*model.pi_args(MAX_ITER, THETA))["n_iter"]
    ns = best_of(repeats, lambda: zc.pi_cpp(*model.pi_args(MAX_ITER, THETA)))
    return {"ns": ns, "iterations": iterations}


def exact_pi_solve(model, repeats):
    """None when the model does not time it; ns None when it gave up."""
    if model.pi_solves != "both":
        return None
    outcome = {}

    def exact_solve():
        outcome["values"], outcome["iterations"] = model.sparse.exact_policy_iteration(
            THETA, MAX_ITER, EXACT_SOLVE_SECONDS
        )

    first = elapsed_ns(exact_solve)
    if outcome["values"] is None:
        return {"ns": None, "iterations": outcome["iterations"]}
    return {
        "ns": min(first, best_of(repeats - 1, exact_solve)),
        "iterations": outcome["iterations"],
    }
