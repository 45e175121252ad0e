"""examples/check_model.py refuses each kind of broken model, naming the row, and
passes the models the examples build."""

import runpy
import subprocess
import sys
from pathlib import Path
from types import SimpleNamespace

import numpy as np
import pytest

import _zelvane_core as zc
from machine import MACHINE, MACHINE_INDEX

EXAMPLES = Path(__file__).resolve().parents[2] / "examples"


@pytest.fixture(scope="module")
def check():
    return SimpleNamespace(**runpy.run_path(str(EXAMPLES / "check_model.py")))


def machine_with(row, column, value):
    table = MACHINE.copy()
    table[row, column] = value
    return table


@pytest.mark.parametrize(
    "table, message",
    [
        (MACHINE[[0, 1, 3, 2]], "row 3: state 0 comes after state 1"),
        (MACHINE[[0, 2, 1, 3]], "row 2: action 0 of state 0 comes again after another action"),
        (MACHINE[[3, 0, 1, 2]], "row 0: the first state is 1: the rows of state 0 must come first"),
        (machine_with(3, 0, 2), "row 3: state 2 follows state 0: no state may be skipped"),
        (machine_with(3, 0, 0.5), r"row 3: state 0\.5 is not a whole number"),
        (machine_with(2, 1, np.nan), "row 2: action nan is not a whole number"),
        (machine_with(1, 2, 2), r"row 1: next state 2\.0 is not a state in \[0, 2\)"),
        (machine_with(3, 2, -1), r"row 3: next state -1\.0 is not a state in \[0, 2\)"),
        (machine_with(0, 3, np.nan), "row 0: probability nan is not a finite number >= 0"),
        (machine_with(1, 3, -0.1), r"row 1: probability -0\.1 is not a finite number >= 0"),
        (machine_with(0, 3, 9.0),
         r"rows 0 to 1 \(state 0, action 0\): the probabilities sum to 9\.1, not 1"),
        (machine_with(2, 3, 1 - 1e-6),
         r"rows 2 to 2 \(state 0, action 1\): the probabilities sum to 0\.999999, not 1"),
        (machine_with(2, 4, np.inf), "row 2: reward inf is not finite"),
        (np.zeros(5), r"the table has shape \(5,\)"),
        (MACHINE[:, :4], r"the table has shape \(4, 4\)"),
        (MACHINE[:0], r"the table has shape \(0, 5\)"),
    ],
    ids=[
        "states_out_of_order", "action_split_by_another", "first_state_not_zero",
        "state_skipped", "state_not_whole", "action_nan", "next_state_too_large",
        "next_state_negative", "probability_nan", "probability_negative",
        "probabilities_sum_to_9.1", "probabilities_short_of_1", "reward_infinite",
        "one_dimension", "four_columns", "no_rows",
    ],
)
def test_check_table_names_the_fault(check, table, message):
    with pytest.raises(ValueError, match=message):
        check.check_table(table)


@pytest.mark.parametrize(
    "table, index, message",
    [
        # A row added at the top: the old ranges still lie inside the table.
        (np.vstack([[0, 3, 1, 1.0, 0.0], MACHINE]), MACHINE_INDEX,
         r"transition_index\[0\] has 2 actions, but state 0 has 3 in the table"),
        (MACHINE, [[(0, 1), (1, 3)], [(3, 4)]],
         r"transition_index\[0\]\[0\] = \(0, 1\), but that action's rows in the table are \(0, 2\)"),
        (MACHINE, MACHINE_INDEX[:1], "transition_index has 1 states, but the table has 2"),
    ],
    ids=["row_inserted_at_the_top", "ranges_of_another_table", "state_missing"],
)
def test_check_table_refuses_an_index_of_another_table(check, table, index, message):
    with pytest.raises(ValueError, match=f"{message}: rebuild the index"):
        check.check_table(table, index=index)


def test_check_table_refuses_another_state_count(check):
    with pytest.raises(ValueError, match="n_states is 3, but the table has states 0 to 1"):
        check.check_table(MACHINE, 3)


@pytest.mark.parametrize("gamma", [1.0, 1.5, -0.1, np.nan], ids=["one", "1.5", "negative", "nan"])
def test_check_gamma_refuses_a_discount_outside_0_to_1(check, gamma):
    with pytest.raises(ValueError, match=r"is outside \[0, 1\)"):
        check.check_gamma(gamma)


def test_the_examples_models_pass(check):
    car_rental = runpy.run_path(str(EXAMPLES / "car_rental.py"))
    from_arrays = runpy.run_path(str(EXAMPLES / "from_arrays.py"))
    car_table, _ = car_rental["build_table"](5)
    P, R = from_arrays["stock_arrays"](4)
    stock_table = from_arrays["table_from_arrays"](P, R, from_arrays["ORDER_SIZES"])

    for table, n_states in [(MACHINE, 2), (car_table, 36), (stock_table, 5)]:
        check.check_table(table, n_states, zc.build_transition_index(table))
    check.check_table(MACHINE.tolist(), index=[[[0, 2], [2, 3]], [[3, 4]]])
    check.check_gamma(0.0)
    check.check_gamma(0.99)


def test_frozenlake_passes(check):
    gym = pytest.importorskip("gymnasium")
    frozenlake = runpy.run_path(str(EXAMPLES / "frozenlake.py"))
    P = gym.make("FrozenLake-v1", map_name="8x8", is_slippery=True).unwrapped.P
    table = frozenlake["transition_table"](P)
    check.check_table(table, 64, zc.build_transition_index(table))


@pytest.mark.parametrize(
    "table, args, status, output",
    [
        (MACHINE, ["--n-states", "2", "--gamma", "0.9"], 0,
         "a model of 2 states, 3 actions and 4 rows"),
        (MACHINE[[0, 1, 3, 2]], [], 1, "row 3: state 0 comes after state 1"),
        (MACHINE, ["--gamma", "1.5"], 1, "gamma = 1.5 is outside [0, 1)"),
    ],
    ids=["fine", "broken_table", "broken_gamma"],
)
def test_script_checks_a_saved_table(tmp_path, table, args, status, output):
    path = tmp_path / "model.npy"
    np.save(path, table)
    completed = subprocess.run(
        [sys.executable, str(EXAMPLES / "check_model.py"), str(path), *args],
        capture_output=True, text=True, timeout=60,
    )
    assert completed.returncode == status, completed.stderr
    assert f"{path}: {output}" in (completed.stdout if status == 0 else completed.stderr)
