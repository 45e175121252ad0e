"""simulate's steps per second along one long path of a solve's greedy policy, the
whole call timed (its arrays made and filled) and the engine's path alone."""

import numpy as np
import zelvane_core
from settings import MAX_ITER, THETA

from measure.measured_model import solve
from measure.timing import best_in_turn, elapsed_ns, timed_size

SEED = 3
SMALLEST_PATH = 100_000


def simulation_rate(model):
    """The steps of the path from state 0, sized as timed_size sizes work; the best ns of
    the call and of the engine's path alone, taken in turn; and how many states the
    path visits."""
    policy = solve(model.model, MAX_ITER, THETA).actions

    def path(steps):
        return zelvane_core.simulate(model.model, policy, start_state=0, n_steps=steps, seed=SEED)

    positions = policy.astype(np.int32)

    def engine_path(steps):
        """The engine's path alone, its arrays left 32-bit."""
        return model.model._prepared.simulate(positions, 0, steps, SEED)

    steps = timed_size(lambda size: elapsed_ns(lambda: path(size)), SMALLEST_PATH)
    best = best_in_turn(
        {"ns": lambda: path(steps), "engine_ns": lambda: engine_path(steps)}, model.repeats
    )
    return {"steps": steps, "states_visited": int(np.unique(path(steps).states).size)} | best
