"""What a solve, a learning run or a policy evaluation gives back."""

from collections.abc import Mapping
from dataclasses import dataclass

import numpy as np
import numpy.typing as npt


def summary(result: object, n_states: int, *figures: str) -> str:
    """A result's repr: the named scalar figures and its count of states, for its
    arrays would flood the screen."""
    shown = "".join(f"{name}={getattr(result, name)!r}, " for name in figures)
    return f"{type(result).__name__}({shown}{n_states} states)"


@dataclass(frozen=True, eq=False)
class Solution:
    """The outcome of :func:`solve`, :func:`learn` or :func:`evaluate_policy`.

    - ``values``: one value per state (float64).
    - ``labels``: each state's action label (column 1 of the table), as the module
      reports it.
    - ``actions``: the same actions as positions in their state's list, as policy
      iteration and :func:`evaluate_policy` take them. A state whose every action is
      worth -inf or NaN has label 0 and position 0.
    - ``n_iter``: the module's count: sweeps of value iteration and of a policy's
      evaluation, improvements of policy iteration, steps of a learner; 1 for the
      one linear solve of ``evaluate_policy(method="solve")``.
    - ``converged``: whether the stopping rule, rather than ``max_iter``, ended the
      run; None for the learners, which have no stopping rule.
    - ``method`` and ``arguments``: what it was solved with.
    """

    values: npt.NDArray[np.float64]
    labels: npt.NDArray[np.int64]
    actions: npt.NDArray[np.int64]
    n_iter: int
    converged: bool | None
    method: str
    arguments: Mapping[str, object]

    def __repr__(self) -> str:
        return summary(self, len(self.values), "method", "n_iter", "converged")
