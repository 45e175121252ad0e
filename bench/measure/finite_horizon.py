"""The cost of a stage of solve_finite_horizon, and of the engine's run of the stages
alone, beside a sweep of the package's solve of the same Model, each from the
difference of two horizons or sweep counts, H and 2H, timed in turn; and the page
faults of a stage, each the first touch of a fresh page of its result."""

import resource

import numpy as np
import zelvane_core
from settings import FINITE_HORIZON_BYTES, GAMMA, MAX_ITER, THETA

from measure.measured_model import solve
from measure.timing import costs_in_turn, elapsed_ns

# What a stage's result holds per state: its values, and its labels and actions as the
# engine returns them (32-bit) and as the package returns them (64-bit).
STAGE_BYTES_PER_STATE = 8 + 2 * (4 + 8)


def finite_horizon_stages(model):
    """ns per stage, whole and of the engine alone, and per sweep of the Model already
    solved (whose copy all read); the horizon H: sized as the sweeps of the other
    measurements, but no larger than keeps the result of 2H stages within
    FINITE_HORIZON_BYTES; and the page faults per stage of the whole call, from one
    call of each horizon."""
    solve(model.model, MAX_ITER, THETA)  # makes the copy, if nothing has yet

    def stages(horizon):
        return elapsed_ns(
            lambda: zelvane_core.solve_finite_horizon(
                model.model, horizon=horizon, gamma=GAMMA, threads=1
            )
        )

    terminal = np.zeros(model.states)

    def engine_stages(horizon):
        """The engine's stages alone, their labels and actions left 32-bit."""
        return elapsed_ns(lambda: model.model._prepared.finite_horizon(GAMMA, terminal, horizon, 1))

    largest = FINITE_HORIZON_BYTES // (2 * STAGE_BYTES_PER_STATE * model.states)
    horizon = max(1, min(model.timed_sweeps(stages), largest))
    costs = costs_in_turn(
        {
            "stage_ns": stages,
            "engine_stage_ns": engine_stages,
            "sweep_ns": lambda sweeps: elapsed_ns(lambda: solve(model.model, sweeps)),
        },
        horizon,
        2 * horizon,
        lambda size: size,
        model.repeats,
    )
    faults = minor_faults(lambda: stages(2 * horizon)) - minor_faults(lambda: stages(horizon))
    return {"horizon": horizon, "faults_per_stage": faults / horizon} | costs


def minor_faults(call):
    """The page faults of call() that the system served without reading a disk."""
    before = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
    call()
    return resource.getrusage(resource.RUSAGE_SELF).ru_minflt - before
