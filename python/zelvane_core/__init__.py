"""Exact solvers and learners for finite Markov decision processes.

The public face of the compiled module ``_zelvane_core``: a :class:`Model` checked
once when made, :func:`solve` and :func:`learn` returning a :class:`Solution`, the
policy tools :func:`action_values`, :func:`greedy` and :func:`evaluate_policy`, and
:func:`check`, whose results are the module's, bit for bit. A policy's chain
(:func:`policy_chain`, :func:`stationary_distribution`) and its exact values
(``evaluate_policy(method="solve")``) come from scipy's sparse linear algebra, and
:mod:`zelvane_core.models` builds ready-made models. Arguments are keywords; a wrong
one is refused before anything is computed, with a message that names it.
"""

from . import models
from ._chain import PolicyChain, policy_chain
from ._check import check
from ._model import Model
from ._policy import action_values, evaluate_policy, greedy
from ._solution import Solution
from ._solve import learn, solve
from ._stationary import stationary_distribution

__all__ = [
    "Model",
    "PolicyChain",
    "Solution",
    "action_values",
    "check",
    "evaluate_policy",
    "greedy",
    "learn",
    "models",
    "policy_chain",
    "solve",
    "stationary_distribution",
]
