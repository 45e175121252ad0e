"""The table of a gymnasium environment's known model, with its episodes ending where
gymnasium ends them or going on for ever.

gymnasium lists every outcome of an action as (probability, next state, reward,
terminated): an episode ends on a terminated outcome, and nothing is earned after
it. Read as a plain table, that outcome leads on to its next state and to what
that state earns, for ever. Where only terminated outcomes enter a state, that
state can be made absorbing without changing anything an episode meets. Where
other outcomes enter it too (Taxi's drop-off square, which a taxi also drives
through), the episode's end needs a state of its own.
"""

from collections.abc import Mapping

import numpy as np
import numpy.typing as npt

from ._arguments import shown
from ._table_array import Table
from ._table_rules import NEXT_STATE, PROBABILITY, REWARD, STATE, action_first_rows, check_table

GYMNASIUM_NEEDED = (
    "a gymnasium environment whose env.unwrapped.P maps state -> action -> "
    "[(probability, next state, reward, terminated)], as FrozenLake's does"
)
TERMINATED = 5


def gymnasium_table(env: object, *, episodic: bool) -> Table:
    """The rows of env.unwrapped.P in order of state and action; with episodic, a
    terminated outcome leads to a state that is absorbing with reward 0."""
    transitions = getattr(getattr(env, "unwrapped", env), "P", None)
    if not isinstance(transitions, Mapping):
        raise TypeError(f"env must be {GYMNASIUM_NEEDED}; got {shown(env)}")
    outcomes = np.array(
        [
            (state, action, next_state, probability, reward, bool(terminated))
            for state, by_action in sorted(transitions.items())
            for action, listed in sorted(by_action.items())
            for probability, next_state, reward, terminated, *_ in listed
        ],
        dtype=np.float64,
    )
    table = np.ascontiguousarray(outcomes[:, :TERMINATED]) if outcomes.ndim == 2 else outcomes
    if not episodic:
        return table
    # The rules first, so that the states and next states below are states.
    n_states = check_table(table)
    return _ending_episodes(table, outcomes[:, TERMINATED] != 0, n_states)


def _ending_episodes(table: Table, ended: npt.NDArray[np.bool_], n_states: int) -> Table:
    states = table[:, STATE].astype(np.int64)
    next_states = table[:, NEXT_STATE].astype(np.int64)
    entered_going_on = np.bincount(next_states[~ended], minlength=n_states) > 0
    entered_ending = np.bincount(next_states[ended], minlength=n_states) > 0
    ends = entered_ending & ~entered_going_on

    # Each action of a state that only ending outcomes enter keeps one row, to itself.
    absorbed = ends[states]
    first = np.zeros(len(table), dtype=np.bool_)
    first[action_first_rows(table)] = True
    table[absorbed, NEXT_STATE] = states[absorbed]
    table[absorbed, PROBABILITY] = 1.0
    table[absorbed, REWARD] = 0.0

    to_added_state = ended & ~ends[next_states] & ~absorbed
    if to_added_state.any():
        table[to_added_state, NEXT_STATE] = n_states
        table = np.vstack([table, [n_states, 0, n_states, 1.0, 0.0]])
        first = np.append(first, True)
        absorbed = np.append(absorbed, False)
    return table[first | ~absorbed]
