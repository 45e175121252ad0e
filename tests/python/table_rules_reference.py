"""The rules of a model's table as numpy checked them, a pass over the whole table per
rule: the reference the engine's check is held against, fault for fault and message
for message."""

import numpy as np
import numpy.typing as npt

INT32_MAX = 2**31 - 1
STATE, ACTION, NEXT_STATE, PROBABILITY, REWARD = range(5)
PROBABILITY_TOLERANCE = 1e-9
FLOAT32_STRAY = 1e-6
SELF_LOOP = "a terminal state needs a row to itself (probability 1, reward 0)"

Table = npt.NDArray[np.float64]


def check_rows(table: Table, n_states: int | None = None) -> int:
    """Raises ValueError, naming the first row at fault, unless the table is a model;
    returns its number of states.

    - the rows are grouped by state, the states coming as 0, 1, ..., n - 1 with none
      skipped; within a state, all rows of an action are consecutive;
    - states, action labels and next states are whole numbers, labels fit 32 bits,
      and every next state has rows of its own;
    - probabilities are finite and non-negative, and those of each action sum to 1
      within PROBABILITY_TOLERANCE;
    - rewards are finite.

    With n_states, the table's states must be exactly 0 to n_states - 1.
    """
    for column, name in ((STATE, "state"), (ACTION, "action"), (NEXT_STATE, "next state")):
        cells = table[:, column]
        _refuse_rows(
            ~np.isfinite(cells) | (cells != np.trunc(cells)),
            cells,
            f"{name} {{}} is not a whole number",
        )

    states, actions = table[:, STATE], table[:, ACTION]
    _refuse_rows(
        (actions < -INT32_MAX - 1) | (actions > INT32_MAX),
        actions,
        f"action label {{}} does not fit 32 bits: the module's labels are from "
        f"{-INT32_MAX - 1} to {INT32_MAX}",
    )
    if states[0] != 0:
        raise ValueError(
            f"row 0: the first state is {states[0]:g}: the rows of state 0 "
            "must come first, then those of 1, 2, ..."
        )
    step = np.diff(states)
    jumps = np.flatnonzero((step != 0) & (step != 1))
    if jumps.size:
        row = jumps[0] + 1
        state, before = states[row], states[row - 1]
        if state < before:
            raise ValueError(
                f"row {row}: state {state:g} comes after state {before:g}: the rows "
                "of a state must be consecutive, in the order 0, 1, 2, ..."
            )
        raise ValueError(
            f"row {row}: state {state:g} follows state {before:g}, and "
            f"{_without_rows(before + 1, state - 1)}: {SELF_LOOP}"
        )

    table_states = int(states[-1]) + 1
    if n_states is not None and n_states < table_states:
        raise ValueError(
            f"n_states is {n_states}, but the table has states 0 to {table_states - 1}"
        )
    if n_states is not None and n_states > table_states:
        raise ValueError(
            f"n_states is {n_states}, but {_without_rows(table_states, n_states - 1)}: {SELF_LOOP}"
        )
    next_states = table[:, NEXT_STATE]
    _refuse_rows(next_states < 0, next_states, "next state {} is not a state")
    _refuse_rows(
        next_states >= table_states,
        next_states,
        f"next state {{}} has no rows (the states are 0 to {table_states - 1}): {SELF_LOOP}",
    )

    # An action's rows are split when its (state, label) pair starts two runs of rows.
    first_rows = action_first_rows(table)
    run_order = np.lexsort((first_rows, actions[first_rows], states[first_rows]))
    sorted_rows = first_rows[run_order]
    repeated = (states[sorted_rows[1:]] == states[sorted_rows[:-1]]) & (
        actions[sorted_rows[1:]] == actions[sorted_rows[:-1]]
    )
    if repeated.any():
        row = sorted_rows[1:][repeated].min()
        raise ValueError(
            f"row {row}: action {actions[row]:g} of state {states[row]:g} comes again "
            "after another action: the rows of an action must be consecutive"
        )

    probabilities = table[:, PROBABILITY]
    _refuse_rows(
        ~np.isfinite(probabilities) | (probabilities < 0),
        probabilities,
        "probability {} is not a finite number >= 0",
    )
    sums = np.add.reduceat(probabilities, first_rows)
    off = np.flatnonzero(np.abs(sums - 1.0) > PROBABILITY_TOLERANCE)
    if off.size:
        run = off[0]
        first = first_rows[run]
        end = first_rows[run + 1] if run + 1 < len(first_rows) else len(table)
        message = (
            f"rows {first} to {end - 1} (state {states[first]:g}, action "
            f"{actions[first]:g}): the probabilities sum to {float(sums[run])!r}, not 1"
        )
        if _look_like_float32(probabilities[first:end], float(sums[run])):
            message += (
                "\nthey are float32 numbers converted to float64: "
                "build the table in float64 from the start"
            )
        raise ValueError(message)

    rewards = table[:, REWARD]
    _refuse_rows(~np.isfinite(rewards), rewards, "reward {} is not finite")
    return table_states


def action_first_rows(table: Table) -> npt.NDArray[np.intp]:
    """The first row of every action, in row order."""
    states, actions = table[:, STATE], table[:, ACTION]
    starts = (np.diff(states) != 0) | (np.diff(actions) != 0)
    return np.flatnonzero(np.r_[True, starts])


def _look_like_float32(probabilities: Table, total: float) -> bool:
    as_float32 = probabilities.astype(np.float32).astype(np.float64)
    return bool(np.all(as_float32 == probabilities)) and abs(total - 1.0) < FLOAT32_STRAY


def _without_rows(first: float, last: float) -> str:
    if first == last:
        return f"state {first:g} has no rows"
    return f"states {first:g} to {last:g} have no rows"


def _refuse_rows(bad: npt.NDArray[np.bool_], cells: Table, message: str) -> None:
    if bad.any():
        row = int(np.argmax(bad))
        raise ValueError(f"row {row}: " + message.format(repr(float(cells[row]))))
