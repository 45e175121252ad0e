"""The engine's check of a table's rules against the numpy reference, which checks
each rule over the whole table in turn: on valid tables broken at random rows, in
one rule or several, the same fault is reported, in the same words."""

import numpy as np
import pytest
import table_rules_reference as reference
from hypothesis import given, settings
from hypothesis import strategies as st
from layouts import IN_PLACE
from zelvane_core._engine import check_table_rules
from zelvane_core._table_rules import check_rows

LAYOUTS = {
    "c-order": lambda table: table,
    **IN_PLACE,
    "big-endian": lambda table: table.astype(">f8"),
}

# The labels an action may have; a state's are drawn from these without repeats.
LABELS = st.one_of(st.sampled_from([0, 2**31 - 1, -(2**31)]), st.integers(-3, 40))
# Mostly a few rows an action; sometimes enough for each of the ways a sum is split.
ROW_COUNTS = st.one_of(
    st.integers(1, 3), st.sampled_from([7, 8, 9, 16, 17, 128, 129, 130, 137, 300])
)
ODD_CELLS = st.sampled_from(
    [
        np.nan,
        np.inf,
        -np.inf,
        -0.0,
        0.5,
        -0.5,
        1e-320,
        -1.0,
        2.0**31,
        -(2.0**31) - 1,
        2.0**40,
        -(2.0**53),
        2.0**53 + 2,
        1e300,
    ]
)
WIDE_LABELS = st.sampled_from([2.0**31, -(2.0**31) - 1, 2.0**40, -(2.0**53), 1e300])
NUDGES = st.sampled_from([1e-9, -1e-9, 1.5e-9, 5e-10, 2e-9, 1e-7, 0.5, -0.25, 3.0])


@st.composite
def models(draw):
    """A valid table: states 0..n-1, each with 1 to 4 actions of distinct labels (or
    17 to 24, more than the engine compares pair by pair), whose probabilities are
    random weights over their sum."""
    rng = np.random.default_rng(draw(st.integers(0, 2**32 - 1)))
    n_states = draw(st.integers(1, 5))
    blocks = []
    for state in range(n_states):
        fewest, most = draw(st.sampled_from([(1, 4), (1, 4), (1, 4), (17, 24)]))
        labels = draw(st.lists(LABELS, min_size=fewest, max_size=most, unique=True))
        for label in labels:
            count = draw(ROW_COUNTS)
            block = np.empty((count, 5))
            block[:, 0] = state
            block[:, 1] = label
            block[:, 2] = rng.integers(0, n_states, count)
            weights = rng.random(count) + 0.01
            block[:, 3] = weights / weights.sum()
            block[:, 4] = rng.normal(size=count)
            blocks.append(block)
    return np.concatenate(blocks)


@st.composite
def broken(draw, table):
    """The table with 1 to 3 changes at random rows: odd cells, other states, rows
    swapped, dropped or repeated, probabilities nudged or made float32."""
    table = table.copy()
    n_states = int(table[-1, 0]) + 1
    kinds = ["cell", "state", "next", "label", "reward", "swap", "drop", "repeat", "nudge", "f32"]
    for _ in range(draw(st.integers(1, 3))):
        rows = len(table)
        row = draw(st.integers(0, rows - 1))
        other = draw(st.integers(0, rows - 1))
        match draw(st.sampled_from(kinds)):
            case "cell":
                table[row, draw(st.integers(0, 4))] = draw(ODD_CELLS)
            case "next":
                table[row, 2] = draw(st.sampled_from([n_states, n_states + 1, -1, -0.0, 0.5]))
            case "label":
                table[row, 1] = draw(WIDE_LABELS)
            case "reward":
                table[row, 4] = draw(st.sampled_from([np.nan, np.inf, -np.inf]))
            case "state":
                column = draw(st.sampled_from([0, 1, 2]))
                table[row, column] = draw(st.integers(-2, n_states + 2))
            case "swap":
                table[[row, other]] = table[[other, row]]
            case "drop" if rows > 1:
                table = np.delete(table, row, axis=0)
            case "repeat":
                table = np.insert(table, other, table[row], axis=0)
            case "nudge":
                table[row, 3] += draw(NUDGES)
            case "f32":
                with np.errstate(over="ignore"):
                    table[:, 3] = table[:, 3].astype(np.float32)
    return table


def outcome(check, table, n_states):
    try:
        return check(table, n_states)
    except ValueError as fault:
        return str(fault)


@settings(deadline=None, max_examples=400)
@given(data=st.data())
def test_the_engine_reports_the_fault_the_reference_reports(data):
    model = data.draw(models())
    table = data.draw(broken(model))
    states = int(model[-1, 0]) + 1
    n_states = data.draw(st.sampled_from([None, None, None, None, states - 1, states, states + 2]))
    layout = data.draw(st.sampled_from(sorted(LAYOUTS)))
    laid_out = LAYOUTS[layout](table)
    assert outcome(check_rows, laid_out, n_states) == outcome(reference.check_rows, table, n_states)


def rows(*cells):
    return np.array(cells, dtype=np.float64)


# Faults that random changes seldom make, with a piece of the message they give.
@pytest.mark.parametrize(
    "table, n_states, message",
    [
        pytest.param(rows([0, 0, 0, 1.0, 0]), None, 1, id="one_row"),
        pytest.param(
            rows([0, 0, 1, 1.0, 0]), None, "row 0: next state 1.0 has no rows", id="one_row_broken"
        ),
        pytest.param(
            rows([-0.0, 0, 0, 1.0, 0], [1, -0.0, 1, 0.5, 0], [1, 0.0, 0, 0.5, 0]),
            None,
            2,
            id="negative_zeros_are_zeros",
        ),
        pytest.param(
            rows([0, 0, 0, -0.0, 0], [0, 0, 0, -0.0, 0], [0, 0, 0, -0.0, 0]),
            None,
            "the probabilities sum to -0.0, not 1",
            id="sum_of_negative_zeros",
        ),
        pytest.param(
            rows([0, 0, 5, 1.0, 0], [1, 0, 0, 1.0, 0], [2, 0, -1, 1.0, 0]),
            None,
            "row 2: next state -1.0 is not a state",
            id="negative_next_state_before_one_without_rows",
        ),
        pytest.param(
            rows([0, 0, 0, -1.0, 0], [0, 1, 0, 1.0, 0], [0, 0, 0, 1.0, 0], [0, 1, np.nan, 1, 0]),
            None,
            "row 3: next state nan is not a whole number",
            id="higher_rule_at_a_later_row",
        ),
        pytest.param(
            rows([1e20, 0, 0, 1.0, 0]), None, "row 0: the first state is 1e+20", id="huge_state"
        ),
        pytest.param(
            rows([0, 0, 0, 1.0, 0], [1e20, 0, 0, 1.0, 0]),
            None,
            "row 1: state 1e+20 follows state 0, and states 1 to 1e+20 have no rows",
            id="huge_step",
        ),
        pytest.param(
            rows([0, 0, 0, 1.0, 0], [1, 0, 1, 1.0, 0]),
            5,
            "n_states is 5, but states 2 to 4 have no rows",
            id="n_states_beyond",
        ),
    ],
)
def test_rare_faults_are_those_of_the_reference(table, n_states, message):
    found = outcome(check_rows, table, n_states)
    assert found == outcome(reference.check_rows, table, n_states)
    assert message == found if isinstance(message, int) else message in found


@pytest.mark.parametrize(
    "table, message",
    [
        (np.zeros((0, 5)), "table has no rows: a model has one at least"),
        (np.zeros((3, 4)), r"table has 4 columns: a model has 5 \(state, action, next state"),
        (np.zeros(5), "array has incorrect number of dimensions: 1; expected 2"),
    ],
    ids=["no_rows", "four_columns", "one_dimension"],
)
def test_the_engine_refuses_what_the_rules_cannot_read(table, message):
    with pytest.raises(ValueError, match=message):
        check_table_rules(table, -1)
