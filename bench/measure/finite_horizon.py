"""The cost of a stage of solve_finite_horizon beside a sweep of the package's solve of
the same Model, each from the difference of two horizons or sweep counts, H and 2H,
timed in turn."""

import zelvane_core
from settings import FINITE_HORIZON_BYTES, GAMMA, MAX_ITER, THETA

from measure.measured_model import solve
from measure.timing import cpu_ns, paired_costs

# What a stage's result holds per state: its values, and its labels and actions as the
# engine returns them (32-bit) and as the package returns them (64-bit).
STAGE_BYTES_PER_STATE = 8 + 2 * (4 + 8)


def finite_horizon_stages(model):
    """ns per stage and per sweep of the Model already solved (whose copy both read),
    and the horizon H: sized as the sweeps of the other measurements, but no larger
    than keeps the result of 2H stages within FINITE_HORIZON_BYTES."""
    solve(model.model, MAX_ITER, THETA)  # makes the copy, if nothing has yet

    def stages(horizon):
        return cpu_ns(
            lambda: zelvane_core.solve_finite_horizon(
                model.model, horizon=horizon, gamma=GAMMA, threads=1
            )
        )

    largest = FINITE_HORIZON_BYTES // (2 * STAGE_BYTES_PER_STATE * model.states)
    horizon = max(1, min(model.timed_sweeps(stages), largest))
    costs = paired_costs(
        stages,
        lambda sweeps: cpu_ns(lambda: solve(model.model, sweeps)),
        horizon,
        2 * horizon,
        lambda size: size,
        model.repeats,
    )
    return {"horizon": horizon, "stage_ns": costs["ours"], "sweep_ns": costs["reference"]}
