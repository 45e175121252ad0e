"""Forest management: when to cut a stand that a fire may burn."""

import numpy as np

from .. import _arguments as arguments
from .._model import Model

WAIT, CUT = 0, 1


def forest(
    *,
    n_ages: int = 3,
    fire_probability: float = 0.1,
    wait_reward: float = 4.0,
    cut_reward: float = 2.0,
) -> Model:
    """A forest stand managed for both old growth and timber.

    The state is the stand's age, 0 to ``n_ages - 1``. Every year the manager waits
    (label 0) or cuts (label 1). Waiting lets the stand age by one year, up to the
    oldest age, unless a fire, with chance ``fire_probability``, burns it back to
    age 0; a stand of the oldest age earns ``wait_reward`` for the year it is kept,
    a younger one nothing. Cutting sells the timber and replants at age 0: it earns
    ``cut_reward`` at the oldest age, 1 at the ages between and nothing at age 0.

    Three rows per age: waiting burns (to age 0) or grows, both rows paying the
    year's reward, so that waiting is worth ``wait_reward`` whatever the chance of
    fire; cutting replants. The layout depends on ``n_ages`` only, so one index
    serves every fire probability and reward.

    With the defaults (3 ages, fire 0.1, rewards 4 and 2), the optimal policy waits
    at every age for gamma 0.9; for gamma 0.2 it cuts the middle age.

    Source: a small discrete form of the question when to cut a stand at risk of
    fire, as W. J. Reed posed it in "The effects of the risk of fire on the optimal
    rotation of a forest", Journal of Environmental Economics and Management 11
    (1984), 180-190.
    """
    n_ages = arguments.whole_number("n_ages", n_ages, low=1)
    fire = arguments.fraction("fire_probability", fire_probability)
    kept = arguments.finite_number("wait_reward", wait_reward)
    sold = arguments.finite_number("cut_reward", cut_reward)
    age = np.arange(n_ages)
    oldest = age == n_ages - 1
    grown = np.minimum(age + 1, n_ages - 1)
    wait_pays = np.where(oldest, kept, 0.0)
    cut_pays = np.where(oldest, sold, np.where(age == 0, 0.0, 1.0))
    zeros, ones = np.zeros(n_ages), np.ones(n_ages)
    rows = np.stack(
        [
            np.column_stack([age, zeros + WAIT, zeros, zeros + fire, wait_pays]),
            np.column_stack([age, zeros + WAIT, grown, ones - fire, wait_pays]),
            np.column_stack([age, zeros + CUT, zeros, ones, cut_pays]),
        ],
        axis=1,
    )
    return Model.from_table(rows.reshape(-1, 5))
