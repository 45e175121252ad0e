"""Ready-made models to learn on and to benchmark with, each a
:class:`~zelvane_core.Model`: forest management, gridworlds, random sparse models,
the gambler's problem and Jack's car rental. Each docstring gives the model's
source and a value known of it."""

from ._car_rental import car_rental, car_rental_rows
from ._forest import forest
from ._gambler import gamblers_problem
from ._gridworld import gridworld
from ._random import random_model

__all__ = [
    "car_rental",
    "car_rental_rows",
    "forest",
    "gamblers_problem",
    "gridworld",
    "random_model",
]
