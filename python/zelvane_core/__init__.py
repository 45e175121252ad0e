"""Exact solvers and learners for finite Markov decision processes.

The public face of the compiled module ``_zelvane_core``: a :class:`Model` checked
once when made and prepared by the package's engine, :func:`solve` and :func:`learn`
returning a :class:`Solution`, the policy tools :func:`action_values`,
:func:`greedy` and :func:`evaluate_policy`, and :func:`check`, whose results are
the module's, bit for bit, whatever the threads. Finite horizons
(:func:`solve_finite_horizon`), the average reward (:func:`solve_average_reward`)
and a policy's sample paths (:func:`simulate`) run on the same engine. A policy's
chain (:func:`policy_chain`, :func:`stationary_distribution`) and its exact values
(``evaluate_policy(method="solve")``) come from scipy's sparse linear algebra, and
:mod:`zelvane_core.models` builds ready-made models. Arguments are keywords; a wrong
one is refused before anything is computed, with a message that names it.
"""

from . import models
from ._average_reward import AverageRewardSolution, solve_average_reward
from ._chain import PolicyChain, policy_chain
from ._check import check
from ._finite_horizon import FiniteHorizonSolution, solve_finite_horizon
from ._model import Model
from ._paths import SamplePath, simulate
from ._policy import action_values, evaluate_policy, greedy
from ._solution import Solution
from ._solve import learn, solve
from ._stationary import stationary_distribution

__all__ = [
    "AverageRewardSolution",
    "FiniteHorizonSolution",
    "Model",
    "PolicyChain",
    "SamplePath",
    "Solution",
    "action_values",
    "check",
    "evaluate_policy",
    "greedy",
    "learn",
    "models",
    "policy_chain",
    "simulate",
    "solve",
    "solve_average_reward",
    "solve_finite_horizon",
    "stationary_distribution",
]
