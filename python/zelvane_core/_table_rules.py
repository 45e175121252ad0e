"""The rules a transition table keeps to be a model.

The module refuses only what would make it read outside the table or the values. A
table whose rows are not grouped as the solvers assume, whose probabilities are not
a distribution, or whose next states have no rows is solved all the same, to numbers
that mean nothing. These rules catch that first, naming the row at fault.
"""

from collections.abc import Sequence

import numpy as np
import numpy.typing as npt

from ._arguments import INT32_MAX, shown
from ._engine import TableFault, check_table_rules
from ._table_array import SHAPE_NEEDED, Table

STATE, ACTION, NEXT_STATE, PROBABILITY, REWARD = range(5)
# float32 keeps 24 bits: sums of its numbers stray from 1 by about this much.
FLOAT32_STRAY = 1e-6
SELF_LOOP = "a terminal state needs a row to itself (probability 1, reward 0)"
WHOLE_COLUMNS = {
    "state_not_whole": "state",
    "label_not_whole": "action",
    "next_state_not_whole": "next state",
}

Index = Sequence[Sequence[tuple[int, int]]]


def check_table(table: Table, n_states: int | None = None) -> int:
    """check_rows, after the shape; a table that breaks the rules while its transpose
    keeps them is called transposed."""
    try:
        if table.ndim != 2 or table.shape[1] < 5 or table.shape[0] == 0:
            raise ValueError(f"table has shape {table.shape}: it needs {SHAPE_NEEDED}")
        return check_rows(table, n_states)
    except ValueError as fault:
        if table.ndim != 2 or table.shape[0] < 5:
            raise
        try:
            check_rows(table.T, n_states)
        except ValueError:
            raise fault from None
        raise ValueError(
            f"table has shape {table.shape} and looks transposed: its transpose "
            "is a model, so pass table.T"
        ) from None


def check_rows(table: Table, n_states: int | None = None) -> int:
    """Raises ValueError, naming the first row at fault, unless the table is a model;
    returns its number of states.

    - the rows are grouped by state, the states coming as 0, 1, ..., n - 1 with none
      skipped; within a state, all rows of an action are consecutive;
    - states, action labels and next states are whole numbers, labels fit 32 bits,
      and every next state has rows of its own;
    - probabilities are finite and non-negative, and those of each action sum to 1
      within 1e-9;
    - rewards are finite.

    With n_states, the table's states must be exactly 0 to n_states - 1. The engine
    finds the fault in one pass, ranking the rules as they have always been checked
    (whole numbers, labels' 32 bits, the order of the states, n_states, next states,
    the rows of an action, probabilities, their sums, rewards), and gives its numbers;
    they are worded here, as Python prints them.
    """
    given = -1 if n_states is None else n_states
    table_states, fault = check_table_rules(table, given)
    if fault is not None:
        raise ValueError(_fault_message(fault, table, table_states, given))
    return table_states


def action_first_rows(table: Table) -> npt.NDArray[np.intp]:
    """The first row of every action, in row order."""
    states, actions = table[:, STATE], table[:, ACTION]
    starts = (np.diff(states) != 0) | (np.diff(actions) != 0)
    return np.flatnonzero(np.r_[True, starts])


def check_index(index: Index, built: list[list[tuple[int, int]]], name: str) -> None:
    """Raises ValueError, naming the first state and action where they differ, unless
    index is the index built of the table (TypeError where it is no index at all)."""
    rebuild = "rebuild the index with build_transition_index"
    # The index as build_transition_index gives it compares at C speed.
    if isinstance(index, list) and index == built:
        return
    try:
        given = [[tuple(bounds) for bounds in ranges] for ranges in index]
    except TypeError:
        raise TypeError(
            f"{name} must be a list of one list per state of (first row, end row) "
            f"pairs; got {shown(index)}"
        ) from None
    if len(given) != len(built):
        raise ValueError(
            f"{name} has {len(given)} states, but the table has {len(built)}: {rebuild}"
        )
    for state, (ranges, table_ranges) in enumerate(zip(given, built, strict=True)):
        if len(ranges) != len(table_ranges):
            raise ValueError(
                f"{name}[{state}] has {len(ranges)} actions, but state "
                f"{state} has {len(table_ranges)} in the table: {rebuild}"
            )
        for position, (bounds, rows) in enumerate(zip(ranges, table_ranges, strict=True)):
            if bounds != rows:
                raise ValueError(
                    f"{name}[{state}][{position}] = {bounds}, but "
                    f"that action's rows in the table are {rows}: {rebuild}"
                )


def _fault_message(fault: TableFault, table: Table, table_states: int, n_states: int) -> str:
    row, cell = fault.row, fault.value
    match fault.rule:
        case "state_not_whole" | "label_not_whole" | "next_state_not_whole":
            name = WHOLE_COLUMNS[fault.rule]
            return f"row {row}: {name} {cell!r} is not a whole number"
        case "label_beyond_32_bits":
            return (
                f"row {row}: action label {cell!r} does not fit 32 bits: the module's labels "
                f"are from {-INT32_MAX - 1} to {INT32_MAX}"
            )
        case "first_state_not_zero":
            return (
                f"row 0: the first state is {cell:g}: the rows of state 0 "
                "must come first, then those of 1, 2, ..."
            )
        case "state_step" if cell < fault.previous_state:
            return (
                f"row {row}: state {cell:g} comes after state {fault.previous_state:g}: the "
                "rows of a state must be consecutive, in the order 0, 1, 2, ..."
            )
        case "state_step":
            before = fault.previous_state
            return (
                f"row {row}: state {cell:g} follows state {before:g}, and "
                f"{_without_rows(before + 1, cell - 1)}: {SELF_LOOP}"
            )
        case "n_states_below_table":
            return f"n_states is {n_states}, but the table has states 0 to {table_states - 1}"
        case "n_states_beyond_table":
            return (
                f"n_states is {n_states}, but {_without_rows(table_states, n_states - 1)}: "
                f"{SELF_LOOP}"
            )
        case "next_state_negative":
            return f"row {row}: next state {cell!r} is not a state"
        case "next_state_without_rows":
            return (
                f"row {row}: next state {cell!r} has no rows (the states are 0 to "
                f"{table_states - 1}): {SELF_LOOP}"
            )
        case "action_split":
            return (
                f"row {row}: action {cell:g} of state {fault.state:g} comes again "
                "after another action: the rows of an action must be consecutive"
            )
        case "probability_not_valid":
            return f"row {row}: probability {cell!r} is not a finite number >= 0"
        case "probability_sum":
            end = fault.end_row
            message = (
                f"rows {row} to {end - 1} (state {fault.state:g}, action "
                f"{fault.label:g}): the probabilities sum to {cell!r}, not 1"
            )
            if _look_like_float32(table[row:end, PROBABILITY], cell):
                message += (
                    "\nthey are float32 numbers converted to float64: "
                    "build the table in float64 from the start"
                )
            return message
        case "reward_not_finite":
            return f"row {row}: reward {cell!r} is not finite"
    raise AssertionError(f"the engine reports a rule the package does not know: {fault.rule}")


def _look_like_float32(probabilities: Table, total: float) -> bool:
    as_float32 = probabilities.astype(np.float32).astype(np.float64)
    return bool(np.all(as_float32 == probabilities)) and abs(total - 1.0) < FLOAT32_STRAY


def _without_rows(first: float, last: float) -> str:
    if first == last:
        return f"state {first:g} has no rows"
    return f"states {first:g} to {last:g} have no rows"
