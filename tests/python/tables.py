"""Small models written state by state, as the index groups their rows: the table
the module reads, or for a chain of one action per state, the package's Model."""

import numpy as np
from zelvane_core import Model


def table_of(states):
    """The table of states[s], a dict from each of state s's action labels to that
    action's outcomes, (next state, probability, reward), in row order."""
    return np.array(
        [
            [state, label, next_state, probability, reward]
            for state, actions in enumerate(states)
            for label, outcomes in actions.items()
            for next_state, probability, reward in outcomes
        ],
        dtype=np.float64,
    )


def chain_model(states):
    """The model of one action per state, labelled 0, whose outcomes from state s are
    states[s]."""
    return Model.from_table(table_of([{0: outcomes} for outcomes in states]))
