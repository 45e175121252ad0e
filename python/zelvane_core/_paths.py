"""simulate: sample paths of a policy, drawn by the engine."""

from dataclasses import dataclass

import numpy as np
import numpy.typing as npt

from . import _arguments as arguments
from ._model import Model
from ._solve import checked_model


@dataclass(frozen=True, eq=False)
class SamplePath:
    """A path of :func:`simulate`: ``states`` (n_steps + 1 of them, the start first),
    and for each step the action taken, as ``actions`` (positions) and ``labels``,
    and the ``rewards`` earned."""

    states: npt.NDArray[np.int64]
    actions: npt.NDArray[np.int64]
    labels: npt.NDArray[np.int64]
    rewards: npt.NDArray[np.float64]

    def __repr__(self) -> str:
        return f"SamplePath({len(self.rewards)} steps from state {self.states[0]})"


def simulate(
    model: Model, actions: npt.ArrayLike, *, start_state: int, n_steps: int, seed: int
) -> SamplePath:
    """A sample path of the policy that takes, in each state, the action at position
    ``actions[state]``: ``n_steps`` steps from ``start_state``, each drawing its row
    of the action's rows as the learners do (one uniform number from a 32-bit
    Mersenne Twister seeded with ``seed``, the first row whose running sum of
    probabilities reaches it). The same arguments give the same path, bit for bit.
    """
    model = checked_model(model)
    positions = arguments.positions("actions", actions, model.n_actions)
    start_state = arguments.whole_number("start_state", start_state, low=0, high=model.n_states - 1)
    n_steps = arguments.whole_number("n_steps", n_steps, low=0)
    seed = arguments.whole_number("seed", seed, low=0, high=arguments.UINT32_MAX)
    states, taken, labels, rewards = model._prepared.simulate(
        positions.astype(np.int32), start_state, n_steps, seed
    )
    return SamplePath(
        states=states.astype(np.int64),
        actions=taken.astype(np.int64),
        labels=labels.astype(np.int64),
        rewards=rewards,
    )
