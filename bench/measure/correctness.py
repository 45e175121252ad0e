"""Before any timing: the module and the reference loops give the same bits on the
model, and so does the package's solve beside vi_cpp, so that the times compare the
same work."""

import sys

import _zelvane_core as zc
import numpy as np
from settings import MIN_SWEEPS

from measure.measured_model import solve
from measure.references import LEARNERS, POLICY_ITERATION, VALUE_ITERATIONS

LEARNER_STEPS = 10_000
PI_ITERATIONS = 3


def check_identical(model):
    """Ends the run when a solver's result differs from its reference loop's, or the
    package's solve from vi_cpp's."""
    calls = [(pair, model.planner_args(MIN_SWEEPS)) for pair in VALUE_ITERATIONS.values()]
    calls.append((POLICY_ITERATION, model.pi_args(PI_ITERATIONS)))
    calls += [(pair, model.learner_args(LEARNER_STEPS)) for pair in LEARNERS.values()]
    for (ours, reference), args in calls:
        if not same_result(ours(*args), reference(*args)[0]):
            sys.exit(f"{model.name}: the module and the reference loop differ")
    solved = solve(model.model, MIN_SWEEPS)
    package = {
        "value": solved.values,
        "policy_idx": solved.labels.tolist(),
        "n_iter": solved.n_iter,
    }
    if not same_result(package, zc.vi_cpp(*model.planner_args(MIN_SWEEPS))):
        sys.exit(f"{model.name}: the package's solve and vi_cpp differ")


def same_result(mine, theirs):
    return (
        np.array(mine["value"]).tobytes() == np.array(theirs["value"]).tobytes()
        and mine["policy_idx"] == theirs["policy_idx"]
        and mine["n_iter"] == theirs["n_iter"]
    )
