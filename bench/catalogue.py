"""The models the benchmark measures, smallest first, and which of them a run takes."""

import warnings
from collections.abc import Callable
from functools import partial
from typing import NamedTuple

from zelvane_core import Model, models


class Entry(NamedTuple):
    name: str
    rows: float  # about, for choosing models by size before building them
    build: Callable[[], Model]
    # Which policy-iteration solves are timed: "both", "pi_cpp" (exact policy
    # iteration is not tried: the LU factors of I - gamma P_pi of a random chain of
    # thousands of states fill in, 30 s a solve at 10,000 states) or "none" (a
    # policy-iteration solve of a million-state gridworld takes many minutes).
    pi_solves: str


def gymnasium_model(name, **options):
    """The model of a gymnasium environment's own transition lists, read as they are:
    an episode goes on after a terminated outcome."""
    import gymnasium as gym

    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return Model.from_gymnasium(gym.make(name, **options), episodic=False)


def random_sparse(rows, actions, seed):
    """A random model of about rows rows: 2 to 6 rows an action, 4 on average."""
    return models.random_model(
        n_states=max(1, round(rows / (4 * actions))), n_actions=actions, seed=seed
    )


MODELS = [
    Entry(
        "FrozenLake 8x8",
        7e2,
        partial(gymnasium_model, "FrozenLake-v1", map_name="8x8", is_slippery=True),
        "both",
    ),
    Entry("gridworld 9x9", 1e3, partial(models.gridworld, side=9), "both"),
    Entry("random 4 actions", 1e3, partial(random_sparse, 1_000, 4, seed=11), "both"),
    Entry("Taxi", 3e3, partial(gymnasium_model, "Taxi-v4"), "both"),
    Entry("gridworld 29x29", 1e4, partial(models.gridworld, side=29), "both"),
    Entry("random 8 actions", 1e4, partial(random_sparse, 10_000, 8, seed=22), "both"),
    Entry("gridworld 100x100", 1.2e5, partial(models.gridworld, side=100), "both"),
    Entry("forest 100,000 ages", 3e5, partial(models.forest, n_ages=100_000), "both"),
    Entry("random 10,000x8", 3.2e5, partial(random_sparse, 320_000, 8, seed=5), "pi_cpp"),
    Entry("random 4 actions", 1e6, partial(random_sparse, 1_000_000, 4, seed=31), "pi_cpp"),
    Entry("gridworld 289x289", 1e6, partial(models.gridworld, side=289), "both"),
    Entry("car rental", 1.9e6, models.car_rental, "both"),
    Entry("gridworld 1000x1000", 1.2e7, partial(models.gridworld, side=1000), "none"),
]


def selected(max_rows, words):
    """The models of at most about max_rows rows whose names contain one of words
    (every model when words is None)."""
    return [
        entry
        for entry in MODELS
        if entry.rows <= max_rows and (words is None or any(word in entry.name for word in words))
    ]
