"""build_transition_index: the ranges it groups rows into, the cells it reads, and
the tables it refuses."""

import itertools

import _zelvane_core as core
import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st


def grouping_table(states, actions=None):
    """Rows with the given states and action labels; the other columns hold a
    plausible self-loop so that only columns 0 and 1 matter."""
    table = np.zeros((len(states), 5))
    table[:, 0] = states
    table[:, 1] = 0.0 if actions is None else actions
    table[:, 3] = 1.0
    return table


@pytest.mark.parametrize(
    "table, expected",
    [
        pytest.param(np.zeros((0, 5)), [[(0, 0)]], id="no-rows"),
        pytest.param(np.zeros((0, 0)), [[(0, 0)]], id="no-rows-no-columns"),
        pytest.param(np.full((1, 5), np.nan), [[(0, 1)]], id="one-row-of-nan"),
        pytest.param(np.array([[np.inf, -1e300]]), [[(0, 1)]], id="one-row-out-of-range"),
        pytest.param(np.zeros((1, 0)), [[(0, 1)]], id="one-row-no-columns"),
        pytest.param(
            grouping_table([0, 0, 1, 1, 1], [0, 1, 0, 0, 1]),
            [[(0, 1), (1, 2)], [(2, 4), (4, 5)]],
            id="states-then-actions",
        ),
        pytest.param(
            grouping_table([0, 1, 0]), [[(0, 1)], [(1, 2)], [(2, 3)]], id="returning-state"
        ),
        pytest.param(grouping_table([0, 2]), [[(0, 1)], [(1, 2)]], id="skipped-state"),
        pytest.param(
            grouping_table([0, 0, 0, 1, 1], [3, 3, 5, 2, 4]),
            [[(0, 2), (2, 3)], [(3, 4), (4, 5)]],
            id="labels-out-of-order",
        ),
        pytest.param(
            grouping_table([0, 0, 0], [3, 5, 3]), [[(0, 1), (1, 2), (2, 3)]], id="returning-action"
        ),
        pytest.param(
            grouping_table([0, 1], [1, 1]), [[(0, 1)], [(1, 2)]], id="state-change-opens-range"
        ),
        pytest.param(grouping_table([0, 0, 0, 0]), [[(0, 4)]], id="one-run"),
        pytest.param(grouping_table([1.0, 1.9, 2.2]), [[(0, 2)], [(2, 3)]], id="truncated-states"),
        pytest.param(grouping_table([-0.7, 0.3]), [[(0, 2)]], id="truncated-toward-zero"),
        pytest.param(
            grouping_table([0, 0, 0], [-1.5, -1.2, -2.0]),
            [[(0, 2), (2, 3)]],
            id="truncated-negative-actions",
        ),
        pytest.param(
            grouping_table([2**31 - 1, 2**31 - 0.5, -(2**31), -(2**31) - 0.9]),
            [[(0, 2)], [(2, 4)]],
            id="int32-limits",
        ),
        # Only the cells that are compared are read: the action of a row whose
        # neighbours both belong to other states, and columns past 1, never are.
        pytest.param(
            grouping_table([0, 1, 1, 2], [np.nan, 4, 4, np.inf]),
            [[(0, 1)], [(1, 3)], [(3, 4)]],
            id="unread-actions",
        ),
        pytest.param(
            np.column_stack([[0.0, 0.0, 1.0], [2.0, 2.0, 2.0], np.full((3, 3), np.nan)]),
            [[(0, 2)], [(2, 3)]],
            id="unread-columns",
        ),
        pytest.param(np.array([[0.0], [1.0]]), [[(0, 1)], [(1, 2)]], id="one-column-states-differ"),
        pytest.param(
            np.broadcast_to([0.0, 1.0, 0.0, 1.0, 0.0], (6, 5)), [[(0, 6)]], id="zero-row-stride"
        ),
    ],
)
def test_index(table, expected):
    assert core.build_transition_index(table) == expected


def with_fraction(whole, fraction):
    """A cell that truncates toward zero to whole."""
    if whole > 0:
        return whole + abs(fraction)
    if whole < 0:
        return whole - abs(fraction)
    return fraction


CELL = st.tuples(st.integers(-2, 2), st.sampled_from([0.0, 0.25, 0.75, -0.25, -0.75]))


@settings(database=None, deadline=None)
@given(st.lists(st.tuples(CELL, CELL), max_size=12))
def test_index_groups_runs_of_truncated_values(rows):
    table = grouping_table(
        [with_fraction(*state) for state, _ in rows],
        [with_fraction(*action) for _, action in rows],
    )

    expected = []
    position = 0
    for _, state_rows in itertools.groupby(rows, key=lambda row: row[0][0]):
        ranges = []
        for _, action_rows in itertools.groupby(state_rows, key=lambda row: row[1][0]):
            count = len(list(action_rows))
            ranges.append((position, position + count))
            position += count
        expected.append(ranges)

    assert core.build_transition_index(table) == (expected or [[(0, 0)]])


@pytest.mark.parametrize(
    "table, message",
    [
        pytest.param(
            grouping_table([np.nan, 0]),
            r"transition_matrix\[0, 0\] = nan: .*state",
            id="nan-state-first-row",
        ),
        pytest.param(
            grouping_table([0, 0, 0, np.nan]),
            r"transition_matrix\[3, 0\] = nan: .*state",
            id="nan-state-late-row",
        ),
        pytest.param(
            grouping_table([0, np.inf]), r"transition_matrix\[1, 0\] = inf: .*state", id="inf-state"
        ),
        pytest.param(
            grouping_table([0, 2**31]),
            r"transition_matrix\[1, 0\] = 2147483648: .*state",
            id="state-above-int32",
        ),
        pytest.param(
            grouping_table([0, -(2**31) - 1]),
            r"transition_matrix\[1, 0\] = -2147483649: .*state",
            id="state-below-int32",
        ),
        pytest.param(
            grouping_table([0, 0], [np.inf, 0]),
            r"transition_matrix\[0, 1\] = inf: .*action label",
            id="inf-action-first-row",
        ),
        pytest.param(
            grouping_table([0, 0, 1, 1], [0, 0, 0, -np.inf]),
            r"transition_matrix\[3, 1\] = -inf: .*action label",
            id="-inf-action",
        ),
        pytest.param(
            grouping_table([0, 0, 0], [0, 1, 1e10]),
            r"transition_matrix\[2, 1\] = 1e\+10: .*action label",
            id="action-out-of-range",
        ),
        *(
            pytest.param(
                np.zeros((2, width)),
                rf"transition_matrix has {width} column\(s\); grouping row 0 needs column {width}",
                id=name,
            )
            for width, name in [(1, "no-action-column"), (0, "no-columns")]
        ),
        pytest.param(
            np.broadcast_to(np.zeros(5), (2**31, 5)),
            r"transition_matrix has 2147483648 rows",
            id="more-rows-than-int32",
        ),
    ],
)
def test_broken_table_is_refused(table, message):
    with pytest.raises(ValueError, match=f"^{message}"):
        core.build_transition_index(table)


def test_one_dimensional_table_is_refused():
    with pytest.raises(
        ValueError, match=r"^array has incorrect number of dimensions: 1; expected 2$"
    ):
        core.build_transition_index(np.zeros(5))
