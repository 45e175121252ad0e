"""solve_average_reward: the gain and bias of a model without discount, by relative
value iteration on the engine."""

from collections.abc import Mapping
from dataclasses import dataclass

import numpy as np
import numpy.typing as npt

from . import _arguments as arguments
from ._chain import LISTED, chain_of, closed_classes, listed
from ._model import Model
from ._solution import summary
from ._solve import checked_model
from ._sparse import scipy_sparse
from ._stationary import within_class

# Gains of two recurrent classes that differ by more than this, relative to the
# larger, are told apart.
GAIN_TOLERANCE = 1e-9


@dataclass(frozen=True, eq=False)
class AverageRewardSolution:
    """The outcome of :func:`solve_average_reward`.

    - ``gain``: the average reward per step of an optimal policy.
    - ``bias``: each state's value relative to the reference state's, which is 0.
    - ``labels`` and ``actions``: the last sweep's greedy policy, as labels and
      positions.
    - ``n_iter``: the sweeps; ``converged``: whether the span of the last sweep's
      change fell below theta; ``span``: that span, within half of which of the
      last sweep's changes the gain lies.
    """

    gain: float
    bias: npt.NDArray[np.float64]
    labels: npt.NDArray[np.int64]
    actions: npt.NDArray[np.int64]
    n_iter: int
    converged: bool
    span: float
    arguments: Mapping[str, object]

    def __repr__(self) -> str:
        return summary(self, len(self.bias), "gain", "n_iter", "converged")


def solve_average_reward(
    model: Model,
    *,
    theta: float,
    max_iter: int,
    reference_state: int = 0,
    threads: int | None = None,
) -> AverageRewardSolution:
    """The gain (average reward per step) and bias values of an optimal policy of a
    model without discount, by relative value iteration.

    Each sweep is one Jacobi sweep at gamma 1 (``vi_cpp``'s arithmetic) from the
    relative values h, h starting at 0. Its change d = T h - h bounds the optimal
    gain between its least and its largest entry, and the sweeps stop after
    ``max_iter`` or once the span, largest - least, falls strictly below ``theta``;
    ``gain`` is then their midpoint, within span / 2 of the optimal gain. After every
    sweep the reference state's new value is subtracted from every state's, so that
    h stays the size of the values' differences, however many sweeps run, and loses
    no precision as undiscounted values would.

    The method needs a model whose optimal policies make one recurrent class each,
    with an aperiodic chain; a periodic one can keep the span from shrinking
    (``converged`` False). A model where the gain differs from state to state (one
    whose optimal policy keeps several recurrent classes that earn different gains)
    has no one gain: where the sweeps do not converge and the last greedy policy's
    classes earn different gains, ValueError names them and their gains (needs
    scipy). Its sweeps never settle, whatever max_iter; a model of one gain whose
    greedy policies keep such classes only for its first sweeps is refused alike
    when max_iter stops it there, and solves with a larger one.

    - ``theta``: the span of the change below which the sweeps stop, >= 0.
    - ``max_iter``: at most this many sweeps, >= 1.
    - ``reference_state``: the state whose bias is 0.
    - ``threads``: the threads that share each sweep, as in :func:`solve`.
    """
    model = checked_model(model)
    theta = arguments.tolerance("theta", theta)
    max_iter = arguments.whole_number("max_iter", max_iter, low=1)
    reference_state = arguments.whole_number(
        "reference_state", reference_state, low=0, high=model.n_states - 1
    )
    threads = arguments.threads(threads)
    gain, span, bias, labels, actions, n_iter = model._prepared.relative_value_iteration(
        theta, max_iter, reference_state, threads
    )
    converged = theta > span
    positions = actions.astype(np.int64)
    if not converged:
        _refuse_several_gains(model, positions, max_iter)
    return AverageRewardSolution(
        gain=gain,
        bias=bias,
        labels=labels.astype(np.int64),
        actions=positions,
        n_iter=n_iter,
        converged=converged,
        span=span,
        arguments={"theta": theta, "max_iter": max_iter, "reference_state": reference_state},
    )


def _refuse_several_gains(model: Model, positions: npt.NDArray[np.int64], max_iter: int) -> None:
    """ValueError where the policy's recurrent classes earn different gains. The
    policy is the last greedy one of sweeps that did not settle: the model's gain may
    differ from state to state, or the sweeps may have stopped too soon to tell."""
    sparse = scipy_sparse("solve_average_reward")
    chain = chain_of(model, positions, sparse)
    classes = closed_classes(chain.matrix, sparse)
    gains = [
        float(within_class(chain.matrix[members, :][:, members], sparse) @ chain.rewards[members])
        for members in classes
    ]
    if max(gains) - min(gains) <= GAIN_TOLERANCE * max(1.0, max(abs(gain) for gain in gains)):
        return
    shown = ", ".join(
        "{" + listed(members) + f"}} earns {gain!r}"
        for members, gain in zip(classes[:LISTED], gains[:LISTED], strict=True)
    )
    raise ValueError(
        f"the gain may differ from state to state: the change has not settled after "
        f"max_iter = {max_iter} sweeps, and the last greedy policy keeps "
        f"{len(classes)} recurrent classes, {shown}{', ...' if len(classes) > LISTED else ''}; "
        "solve each part of the model on its own, or give it gamma < 1 and solve, or, "
        "where the gain is one, raise max_iter"
    )
