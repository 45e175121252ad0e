"""The gambler's problem."""

import numpy as np

from .. import _arguments as arguments
from .._model import Model


def gamblers_problem(*, p_heads: float = 0.4, goal: int = 100) -> Model:
    """A gambler with capital s, 1 to ``goal - 1``, stakes 1 to min(s, goal - s) (the
    action's label) on a coin that comes up heads with chance ``p_heads``, and wins
    as much as staked or loses it. Reaching the goal pays 1, everything else 0;
    capital 0 and the goal end the game, as absorbing states of reward 0 (label 0).
    Two rows per stake, the win first.

    At gamma 1 a state's value is the chance of reaching the goal from it: with
    the defaults, the optimal V(50) is 0.4 (all on one flip), V(25) 0.16 and
    V(75) 0.64.

    Source: R. S. Sutton and A. G. Barto, Reinforcement Learning: An Introduction,
    2nd ed. (2018), Example 4.3.
    """
    p_heads = arguments.fraction("p_heads", p_heads)
    goal = arguments.whole_number("goal", goal, low=1)
    rows = [(0, 0, 0, 1.0, 0.0)]
    for capital in range(1, goal):
        for stake in range(1, min(capital, goal - capital) + 1):
            won = capital + stake
            rows.append((capital, stake, won, p_heads, float(won == goal)))
            rows.append((capital, stake, capital - stake, 1.0 - p_heads, 0.0))
    rows.append((goal, 0, goal, 1.0, 0.0))
    return Model.from_table(np.array(rows, dtype=np.float64))
