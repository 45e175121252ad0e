"""The examples run as scripts, and what they compute holds up."""

import runpy
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import _zelvane_core as zc

EXAMPLES = Path(__file__).resolve().parents[2] / "examples"


def run_example(script: str, *args: str) -> str:
    completed = subprocess.run(
        [sys.executable, str(EXAMPLES / script), *args],
        capture_output=True, text=True, encoding="utf-8", timeout=300,
    )
    assert completed.returncode == 0, completed.stderr
    return completed.stdout


def test_frozenlake_prints_each_policy_on_the_map():
    pytest.importorskip("gymnasium")
    output = run_example("frozenlake.py", "--steps", "20000", "--episodes", "10")
    for name in ("Jacobi", "Gauss-Seidel", "policy iteration", "Q-learning", "SARSA"):
        assert name in output
    map_rows = [line for line in output.splitlines() if line and set(line[1::2]) == {" "}]
    assert len(map_rows) == 5 * 8
    assert all(line.endswith("G") for line in map_rows[7::8])


def test_frozenlake_planned_policies_reach_the_goal_in_gymnasium():
    gym = pytest.importorskip("gymnasium")
    example = runpy.run_path(str(EXAMPLES / "frozenlake.py"))
    env = gym.make("FrozenLake-v1", map_name="8x8", is_slippery=True)
    desc = env.unwrapped.desc.ravel()
    table = example["transition_table"](env.unwrapped.P)
    terminal_states = np.flatnonzero(np.isin(desc, [b"H", b"G"]))
    results = example["solve"](table, terminal_states, start_state=0, steps=0, seed=1)
    # The optimal policy reaches the goal in about 63% of the seeded episodes; a table
    # built with its columns mixed up gives policies that almost never get there.
    for name in ("value iteration (Jacobi)", "value iteration (Gauss-Seidel)", "policy iteration"):
        assert example["success_rate"](env, results[name]["policy_idx"], 200) > 0.5, name


def test_from_arrays_round_trip_and_solution():
    example = runpy.run_path(str(EXAMPLES / "from_arrays.py"))
    order_sizes = example["ORDER_SIZES"]
    P, R = example["stock_arrays"](4)
    table = example["table_from_arrays"](P, R, order_sizes)

    P_back, R_back = example["arrays_from_table"](table, order_sizes)
    np.testing.assert_array_equal(P_back, P)
    np.testing.assert_allclose(R_back, R, rtol=0, atol=1e-12)

    n_states = R.shape[0]
    index = zc.build_transition_index(table)
    result = zc.vi_cpp(table, index, n_states, 0.95, 1e-12, [0.0] * n_states, 10_000, 1)
    assert set(result["policy_idx"]) == set(order_sizes.tolist())
    positions = [order_sizes.tolist().index(label) for label in result["policy_idx"]]
    exact = example["policy_values"](P, R, positions, 0.95)
    np.testing.assert_allclose(result["value"], exact, rtol=0, atol=1e-9)


@pytest.mark.parametrize(
    "script, args",
    [("from_arrays.py", ["--capacity", "3"]), ("typed_usage.py", [])],
    ids=["from_arrays", "typed_usage"],
)
def test_example_runs(script, args):
    assert run_example(script, *args)
