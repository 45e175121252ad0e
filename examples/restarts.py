"""Terminal states sent back to the start, so that the learners play episodes.

qlearning_cpp and sarsa_cpp follow one trajectory of n_steps steps, with no
episodes and no restarts. A walk that enters an absorbing state (a goal, a hole,
a crash) stays there for the rest of the run, and every step after it updates the
values of that one state. Rewired so that every action of a terminal state leads
to the start, the same trajectory plays one episode after another.

The rewired table is another model, in which a terminal state is worth gamma
times the start's value instead of nothing: train on it, but measure the policies
learned on the original table.

    terminal = absorbing_states(table)
    learning_table = with_restarts(table, terminal, start_state)
    zc.qlearning_cpp(learning_table, index, n_states, gamma, epsilon_min, alpha,
                     start_state, n_steps, seed)
"""

import numpy as np
import numpy.typing as npt

STATE, NEXT_STATE = 0, 2


def absorbing_states(table: npt.ArrayLike) -> np.ndarray:
    """The states whose every row leads back to the state itself, in increasing order.

    States and next states are read as the solvers read them, truncated toward zero.
    """
    table = np.asarray(table, dtype=np.float64)
    states = np.trunc(table[:, STATE]).astype(np.int64)
    stays = np.trunc(table[:, NEXT_STATE]) == states
    rows = np.bincount(states)
    rows_that_stay = np.bincount(states, weights=stays, minlength=rows.size)
    return np.flatnonzero((rows > 0) & (rows_that_stay == rows))


def with_restarts(
    table: npt.ArrayLike, terminal_states: npt.ArrayLike, start_state: int
) -> np.ndarray:
    """A float64 copy of the table in which every row of a terminal state leads to
    start_state.

    Only next states change: probabilities and rewards stay, the rows keep their
    places, and the index of the table fits the copy.
    """
    restarted = np.array(table, dtype=np.float64)
    states = np.trunc(restarted[:, STATE])
    restarted[np.isin(states, np.asarray(terminal_states)), NEXT_STATE] = start_state
    return restarted
