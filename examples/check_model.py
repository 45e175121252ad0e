"""Checks a model before a solver gets it: check_table and check_gamma.

The module refuses only what would make it read outside the table or the values.
A table whose rows are not grouped as the solvers assume, whose probabilities are
not a distribution, or whose index belongs to another row layout is solved all the
same, to numbers that mean nothing; so is a gamma of 1.5. These two functions catch
that first, with a message that names the row at fault. Copy them into your code,
or import them from this file.

    python3 examples/check_model.py TABLE.npy [--n-states N] [--gamma G]
"""

import argparse
from collections.abc import Sequence

import numpy as np
import numpy.typing as npt

import _zelvane_core as zc

STATE, ACTION, NEXT_STATE, PROBABILITY, REWARD = range(5)
PROBABILITY_TOLERANCE = 1e-9


def check_table(
    table: npt.ArrayLike,
    n_states: int | None = None,
    index: Sequence[Sequence[tuple[int, int]]] | None = None,
    *,
    tolerance: float = PROBABILITY_TOLERANCE,
) -> None:
    """Raises ValueError, naming the first row at fault, unless the table is a model:

    - the rows are grouped by state, the states coming as 0, 1, ..., n - 1 with none
      skipped; within a state, all rows of an action are consecutive;
    - states, action labels and next states are whole numbers, next states in [0, n);
    - probabilities are finite and non-negative, and those of each action sum to 1
      within `tolerance`;
    - rewards are finite.

    With n_states, the table's states must be exactly 0 to n_states - 1. With index,
    it must be the index that build_transition_index makes of this table.
    """
    table = np.asarray(table, dtype=np.float64)
    if table.ndim != 2 or table.shape[1] < 5 or table.shape[0] == 0:
        raise ValueError(f"the table has shape {table.shape}: it needs rows of at least 5 columns")

    for column, name in ((STATE, "state"), (ACTION, "action"), (NEXT_STATE, "next state")):
        cells = table[:, column]
        _refuse_rows(~np.isfinite(cells) | (cells != np.trunc(cells)), cells,
                     f"{name} {{}} is not a whole number")

    states, actions = table[:, STATE], table[:, ACTION]
    if states[0] != 0:
        raise ValueError(f"row 0: the first state is {states[0]:g}: the rows of state 0 "
                         "must come first, then those of 1, 2, ...")
    step = np.diff(states)
    jumps = np.flatnonzero((step != 0) & (step != 1))
    if jumps.size:
        row = jumps[0] + 1
        state, before = states[row], states[row - 1]
        if state < before:
            raise ValueError(f"row {row}: state {state:g} comes after state {before:g}: the rows "
                             "of a state must be consecutive, in the order 0, 1, 2, ...")
        raise ValueError(f"row {row}: state {state:g} follows state {before:g}: no state may be "
                         "skipped")

    table_states = int(states[-1]) + 1
    if n_states is not None and n_states != table_states:
        raise ValueError(f"n_states is {n_states}, but the table has states 0 to {table_states - 1}")
    next_states = table[:, NEXT_STATE]
    _refuse_rows((next_states < 0) | (next_states >= table_states), next_states,
                 f"next state {{}} is not a state in [0, {table_states})")

    # An action's rows are split when its (state, label) pair starts two runs of rows.
    first_rows = np.flatnonzero(np.r_[True, (step != 0) | (np.diff(actions) != 0)])
    run_order = np.lexsort((first_rows, actions[first_rows], states[first_rows]))
    sorted_rows = first_rows[run_order]
    repeated = ((states[sorted_rows[1:]] == states[sorted_rows[:-1]])
                & (actions[sorted_rows[1:]] == actions[sorted_rows[:-1]]))
    if repeated.any():
        row = sorted_rows[1:][repeated].min()
        raise ValueError(f"row {row}: action {actions[row]:g} of state {states[row]:g} comes again "
                         "after another action: the rows of an action must be consecutive")

    probabilities = table[:, PROBABILITY]
    _refuse_rows(~np.isfinite(probabilities) | (probabilities < 0), probabilities,
                 "probability {} is not a finite number >= 0")
    sums = np.add.reduceat(probabilities, first_rows)
    off = np.flatnonzero(np.abs(sums - 1.0) > tolerance)
    if off.size:
        run = off[0]
        first = first_rows[run]
        end = first_rows[run + 1] if run + 1 < len(first_rows) else len(table)
        raise ValueError(f"rows {first} to {end - 1} (state {states[first]:g}, action "
                         f"{actions[first]:g}): the probabilities sum to {float(sums[run])!r}, not 1")

    rewards = table[:, REWARD]
    _refuse_rows(~np.isfinite(rewards), rewards, "reward {} is not finite")

    if index is not None:
        _check_index(index, zc.build_transition_index(table))


def check_gamma(gamma: float) -> None:
    """Raises ValueError unless 0 <= gamma < 1, where the planners' values converge
    and theta bounds their error."""
    if not 0.0 <= gamma < 1.0:
        raise ValueError(f"gamma = {gamma!r} is outside [0, 1): the values need not "
                         "converge, and theta bounds no error")


def _refuse_rows(bad: np.ndarray, cells: np.ndarray, message: str) -> None:
    if bad.any():
        row = int(np.argmax(bad))
        raise ValueError(f"row {row}: " + message.format(repr(float(cells[row]))))


def _check_index(
    index: Sequence[Sequence[tuple[int, int]]], built: list[list[tuple[int, int]]]
) -> None:
    rebuild = "rebuild the index with build_transition_index"
    if len(index) != len(built):
        raise ValueError(f"transition_index has {len(index)} states, but the table has "
                         f"{len(built)}: {rebuild}")
    for state, (ranges, table_ranges) in enumerate(zip(index, built)):
        if len(ranges) != len(table_ranges):
            raise ValueError(f"transition_index[{state}] has {len(ranges)} actions, but state "
                             f"{state} has {len(table_ranges)} in the table: {rebuild}")
        for position, (given, rows) in enumerate(zip(ranges, table_ranges)):
            if tuple(given) != rows:
                raise ValueError(f"transition_index[{state}][{position}] = {tuple(given)}, but "
                                 f"that action's rows in the table are {rows}: {rebuild}")


def main(argv: Sequence[str] | None = None) -> None:
    parser = argparse.ArgumentParser(description="Checks a transition table saved with numpy.save.")
    parser.add_argument("table", help="a .npy file")
    parser.add_argument("--n-states", type=int, help="the number of states the table must have")
    parser.add_argument("--gamma", type=float, help="a discount to check too")
    args = parser.parse_args(argv)
    table = np.load(args.table)
    try:
        check_table(table, args.n_states)
        if args.gamma is not None:
            check_gamma(args.gamma)
    except ValueError as fault:
        raise SystemExit(f"{args.table}: {fault}") from None
    index = zc.build_transition_index(table)
    print(f"{args.table}: a model of {len(index)} states, "
          f"{sum(map(len, index))} actions and {len(table)} rows")


if __name__ == "__main__":
    main()
