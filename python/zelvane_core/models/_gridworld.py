"""A gridworld whose moves slip sideways."""

import numpy as np

from .. import _arguments as arguments
from .._model import Model

# Labels 0 to 3; turning right is the next move in this list.
MOVES = np.array([(-1, 0), (0, 1), (1, 0), (0, -1)])  # up, right, down, left
RIGHT, LEFT = 1, 3


def gridworld(*, side: int, slip: float = 0.2) -> Model:
    """A ``side`` x ``side`` grid whose cells, numbered row by row from the top left,
    are the states, and whose last cell, the bottom right, is the goal.

    Four moves, labels 0 to 3: up, right, down, left. A move goes where meant with
    chance ``1 - slip`` and at a right angle with ``slip / 2`` to either side: three
    rows per move, where meant, turned right, turned left. A move into the edge
    keeps the walker in place. Every move costs 1 (reward -1); the goal is
    absorbing, its rows paying 0. The layout depends on ``side`` only: one index
    serves every slip, and at slip 0 the sideways rows stay, with probability 0.

    Without slip, at gamma 1, the optimal value of cell 0 is -2 (side - 1), the
    moves of a shortest path to the goal.

    Source: the moves of the 4x3 world of S. Russell and P. Norvig, Artificial
    Intelligence: A Modern Approach, 3rd ed. (2010), section 17.1 (0.8 where meant,
    0.1 to either side: slip 0.2), on a square grid with one goal and a cost per move.
    """
    side = arguments.whole_number("side", side, low=1)
    slip = arguments.fraction("slip", slip)
    cells = np.arange(side * side)
    row, column = np.divmod(cells, side)
    cost = np.where(cells == cells[-1], 0.0, -1.0)
    blocks = []
    for action in range(len(MOVES)):
        for turn, probability in ((0, 1.0 - slip), (RIGHT, slip / 2), (LEFT, slip / 2)):
            d_row, d_column = MOVES[(action + turn) % len(MOVES)]
            to_row, to_column = row + d_row, column + d_column
            inside = (to_row >= 0) & (to_row < side) & (to_column >= 0) & (to_column < side)
            target = np.where(inside, to_row * side + to_column, cells)
            target[-1] = cells[-1]
            blocks.append(
                np.column_stack(
                    (
                        cells,
                        np.full(cells.size, action),
                        target,
                        np.full(cells.size, probability),
                        cost,
                    )
                )
            )
    # Stacked as (cell, move, turn): grouped by state, then by action.
    return Model.from_table(np.stack(blocks, axis=1).reshape(-1, 5))
