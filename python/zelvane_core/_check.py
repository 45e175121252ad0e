"""check: a model's table, its index and a discount, each against the rules that make
the solvers' numbers mean something."""

from collections.abc import Sequence

import _zelvane_core as zc
import numpy as np
import numpy.typing as npt

from . import _arguments as arguments
from ._model import Model
from ._table_array import Table, table_array
from ._table_rules import (
    ACTION,
    NEXT_STATE,
    PROBABILITY,
    REWARD,
    STATE,
    action_first_rows,
    check_index,
    check_table,
)

LISTED_STATES = 5


def check(
    model: Model | npt.ArrayLike,
    *,
    gamma: float | None = None,
    n_states: int | None = None,
    index: Sequence[Sequence[tuple[int, int]]] | None = None,
) -> str:
    """Checks a model or a bare table; returns what it found, or raises ValueError
    naming the first fault (TypeError for what is not a table at all). A model's
    table and index are checked again, as they are now, not taken on trust.

    A table is a model when:

    - it is a 2-D float64 array of at least 5 columns and 1 row (a float32 table is
      refused: its 0.1 is not 0.1 and its probabilities need not sum to 1), of at
      most 2**31 - 1 rows, the module's 32-bit count, and no larger than memory
      can hold: both are refused from the shape, before any row is read;
    - its rows are grouped by state, the states coming as 0, 1, ..., n - 1, and
      within a state all rows of an action are consecutive;
    - states, action labels and next states are whole numbers, labels fit 32
      bits, and every state, next states included, has rows of its own (a
      terminal state needs a row to itself, with probability 1 and reward 0);
    - probabilities are finite and >= 0, and those of each action sum to 1 within
      1e-9 (a sum that strays as float32 numbers do says so);
    - rewards are finite.

    A table that breaks these rules while its transpose keeps them is called
    transposed. With ``n_states``, the states must be 0 to n_states - 1; with
    ``index``, it must be the index that ``build_transition_index`` makes of the
    table.

    With ``gamma``: below 1, the planners' values converge and theta bounds their
    error. At 1 they converge where every policy reaches, with probability 1, an
    absorbing state whose rows pay 0 (an episodic task: the gambler's problem, a
    maze with an exit). Where some policy can instead keep for ever to loops that
    pay 0, they converge from v_init 0 (a loop carries other starting values round
    and round). Where some policy can keep for ever to states that go on paying, the
    values need not converge, and ValueError says where.
    """
    if n_states is not None:
        arguments.whole_number("n_states", n_states, low=1)
    if isinstance(model, Model):
        if n_states is not None and n_states != model.n_states:
            raise ValueError(f"n_states is {n_states}, but the model has {model.n_states} states")
        # What the model holds is checked again, not taken on trust.
        table = model.table
        n_states_found = check_table(table, model.n_states)
        # The engine compares its own index with the table's at C speed; the lists of
        # model.index, once handed out, may have been edited since.
        if model._index is not None or not model._prepared.index_matches_table():
            check_index(model.index, zc.build_transition_index(table), "model.index")
    else:
        table = table_array(model, own=False)
        n_states_found = check_table(table, n_states)
    if index is not None:
        check_index(index, zc.build_transition_index(table), "transition_index")
    first_rows = action_first_rows(table)
    summary = f"a model of {n_states_found} states, {len(first_rows)} actions and {len(table)} rows"
    found = [summary]
    if gamma is not None:
        found.append(_discount_note(table, n_states_found, arguments.discount(gamma)))
    return "\n".join(found)


def _discount_note(table: Table, n_states: int, gamma: float) -> str:
    if gamma < 1.0:
        return f"at gamma {gamma!r} the planners converge, and theta bounds their error"
    trapped, staying = _policies_that_never_end(table, n_states)
    if not trapped.size:
        return (
            "at gamma 1 the planners converge: every policy reaches an absorbing state of "
            "reward 0 with probability 1"
        )
    listed = ", ".join(str(state) for state in trapped[:LISTED_STATES])
    if trapped.size > LISTED_STATES:
        listed += ", ..."
    paid = staying & (table[:, PROBABILITY] > 0) & (table[:, REWARD] != 0)
    if not paid.any():
        return (
            "at gamma 1 the planners converge from v_init 0: every policy reaches an "
            "absorbing state of reward 0 or keeps to loops that pay 0 (from states "
            f"{listed})"
        )
    row = int(np.argmax(paid))
    raise ValueError(
        f"gamma is 1, but a policy can keep to states {listed} for ever and be "
        f"paid there (state {table[row, STATE]:g}, action {table[row, ACTION]:g}: "
        f"reward {float(table[row, REWARD])!r}),\nso the values need not converge: "
        "choose gamma < 1, or give those states a way to an absorbing state of "
        "reward 0"
    )


def _policies_that_never_end(
    table: Table, n_states: int
) -> tuple[npt.NDArray[np.int64], npt.NDArray[np.bool_]]:
    """The states from which some policy stays away, for ever, from the absorbing
    states of reward 0, and the rows of the actions that keep a walk among them.

    The other states are found from those ends backwards: a state joins them once
    every one of its actions can lead to a state among them. A policy that keeps to
    the actions which cannot stays with the rest for ever; it is paid along the way
    only by the rows of those actions.
    """
    states = table[:, STATE].astype(np.int64)
    next_states = table[:, NEXT_STATE].astype(np.int64)
    happens = table[:, PROBABILITY] > 0
    ends_here = ~happens | ((next_states == states) & (table[:, REWARD] == 0))
    row_counts = np.bincount(states, minlength=n_states)
    ending = np.bincount(states, weights=ends_here, minlength=n_states) == row_counts
    first_rows = action_first_rows(table)
    action_states = states[first_rows]
    state_first_actions = np.flatnonzero(np.r_[True, np.diff(action_states) != 0])
    while True:
        action_can_end = np.logical_or.reduceat(happens & ending[next_states], first_rows)
        grown = ending | np.logical_and.reduceat(action_can_end, state_first_actions)
        if np.array_equal(grown, ending):
            break
        ending = grown
    rows_per_action = np.diff(np.r_[first_rows, len(table)])
    staying = np.repeat(~action_can_end, rows_per_action) & ~ending[states]
    return np.flatnonzero(~ending).astype(np.int64), staying
