"""Before any timing: the module and the reference loops give the same bits on the
model, so that the times compare the same work."""

import sys

import numpy as np
from settings import MIN_SWEEPS

from measure.references import LEARNERS, POLICY_ITERATION, VALUE_ITERATIONS

LEARNER_STEPS = 10_000
PI_ITERATIONS = 3


def check_identical(model):
    """Ends the run when a solver's result differs from its reference loop's."""
    calls = [(pair, model.planner_args(MIN_SWEEPS)) for pair in VALUE_ITERATIONS.values()]
    calls.append((POLICY_ITERATION, model.pi_args(PI_ITERATIONS)))
    calls += [(pair, model.learner_args(LEARNER_STEPS)) for pair in LEARNERS.values()]
    for (ours, reference), args in calls:
        mine, theirs = ours(*args), reference(*args)[0]
        if (
            np.array(mine["value"]).tobytes() != np.array(theirs["value"]).tobytes()
            or mine["policy_idx"] != theirs["policy_idx"]
            or mine["n_iter"] != theirs["n_iter"]
        ):
            sys.exit(f"{model.name}: the module and the reference loop differ")
