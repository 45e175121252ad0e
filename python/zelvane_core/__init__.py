"""Exact solvers and learners for finite Markov decision processes.

The public face of the compiled module ``_zelvane_core``: a :class:`Model` checked
once when made, :func:`solve` and :func:`learn` returning a :class:`Solution`, the
policy tools :func:`action_values`, :func:`greedy` and :func:`evaluate_policy`, and
:func:`check`. Arguments are keywords; a wrong one is refused before the module is
called, with a message that names it. Every result is the module's, bit for bit.
"""

from ._check import check
from ._model import Model
from ._policy import action_values, evaluate_policy, greedy
from ._solution import Solution
from ._solve import learn, solve

__all__ = [
    "Model",
    "Solution",
    "action_values",
    "check",
    "evaluate_policy",
    "greedy",
    "learn",
    "solve",
]
