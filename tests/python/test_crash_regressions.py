"""Inputs that once made the module read outside an array, each held to what
the module now does with it."""

import _zelvane_core as zc
import numpy as np
import pytest
from solvers import PLANNERS, plan

RANGE_PAST_NOTHING = [[(1, 2)]]


@pytest.mark.parametrize(
    "function, args",
    [
        (zc.vigs_cpp, (RANGE_PAST_NOTHING, 1, 0.5, 1e-6, [0.0], 10, 1)),
        (zc.pi_cpp, (RANGE_PAST_NOTHING, 1, 0.5, 1e-6, [0.0], [0], 10, 1)),
        (zc.qlearning_cpp, (RANGE_PAST_NOTHING, 1, 0.5, 0.1, 0.5, 0, 10, 1)),
        (zc.qlearning_cpp, (RANGE_PAST_NOTHING, 1, 0.5, 0.1, 0.5, 0, 0, 1)),
        (zc.sarsa_cpp, (RANGE_PAST_NOTHING, 1, 0.5, 0.1, 0.5, 0, 10, 1)),
    ],
    ids=["vigs_cpp", "pi_cpp", "qlearning_cpp", "qlearning_cpp-no-steps", "sarsa_cpp"],
)
def test_a_table_with_an_empty_further_axis_has_no_rows(function, args):
    """Of a table with more than two dimensions the cells [row, column, 0] are
    read; with an empty third axis there are none (numpy gives such an array
    all-zero strides over a one-byte buffer)."""
    with pytest.raises(ValueError, match="0 rows"):
        function(np.zeros((3, 5, 0)), *args)


@pytest.mark.parametrize("planner", PLANNERS)
def test_a_reversed_range_to_the_lowest_row_number_is_empty(planner):
    """The length of (1, -2^31) does not fit 32 bits; the range is still empty and
    worth 0.0."""
    table = np.array([[0, 3, 0, 1.0, 5.0], [0, 4, 0, 1.0, 5.0]])
    result = plan(planner, table, [[(1, -(2**31))]], 1, 0.5, 1e-6, [0.0], 10, 1)
    assert result["value"] == [0.0]
    assert result["policy_idx"] == [4]
