"""Random sparse models."""

import numpy as np

from .. import _arguments as arguments
from .._model import Model

# Keeps every probability away from 0 before the weights are normalised.
WEIGHT_FLOOR = 0.05


def random_model(
    *,
    n_states: int,
    n_actions: int,
    rows_per_action: int | tuple[int, int] = (2, 6),
    seed: int,
) -> Model:
    """A random sparse model: ``n_actions`` actions in every state, labelled 0 to
    n_actions - 1, each with a number of rows drawn uniformly from
    ``rows_per_action`` (low and high, both included; one number fixes it). A row's
    next state is drawn uniformly from all states (an action may name one twice),
    its probability is its weight u + 0.05, u uniform in [0, 1), over the sum of its
    action's weights, and its reward is standard normal.

    numpy's ``default_rng(seed)`` draws the numbers of rows, then the next states,
    the weights and the rewards, each as one array: the same arguments give the
    same table. The benchmark's random models are these, with the default
    rows_per_action, n_states = max(1, round(rows / (4 n_actions))) for a target
    number of rows, and its seeds.

    Source: random sparse models of this kind have tested MDP algorithms since
    T. W. Archibald, K. I. M. McKinnon and L. C. Thomas, "On the generation of
    Markov decision processes", Journal of the Operational Research Society 46
    (1995), 354-361.
    """
    n_states = arguments.whole_number("n_states", n_states, low=1)
    n_actions = arguments.whole_number("n_actions", n_actions, low=1)
    low, high = _row_counts(rows_per_action)
    seed = arguments.whole_number("seed", seed, low=0, high=arguments.UINT32_MAX)
    rng = np.random.default_rng(seed)
    counts = rng.integers(low, high + 1, size=n_states * n_actions)
    action_of_row = np.repeat(np.arange(n_states * n_actions), counts)
    n_rows = action_of_row.size
    table = np.empty((n_rows, 5))
    table[:, 0] = action_of_row // n_actions
    table[:, 1] = action_of_row % n_actions
    table[:, 2] = rng.integers(0, n_states, size=n_rows)
    weights = rng.random(n_rows) + WEIGHT_FLOOR
    firsts = np.concatenate(([0], np.cumsum(counts)[:-1]))
    table[:, 3] = weights / np.repeat(np.add.reduceat(weights, firsts), counts)
    table[:, 4] = rng.normal(size=n_rows)
    return Model.from_table(table)


def _row_counts(rows_per_action: object) -> tuple[int, int]:
    needs = "a whole number >= 1 or a pair (low, high) with 1 <= low <= high"
    if isinstance(rows_per_action, tuple) and len(rows_per_action) == 2:
        low = arguments.whole_number("rows_per_action[0]", rows_per_action[0], low=1)
        high = arguments.whole_number("rows_per_action[1]", rows_per_action[1], low=low)
        return low, high
    if isinstance(rows_per_action, tuple):
        raise ValueError(f"rows_per_action must be {needs}; got {arguments.shown(rows_per_action)}")
    count = arguments.whole_number("rows_per_action", rows_per_action, low=1)
    return count, count
