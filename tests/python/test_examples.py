"""The examples run as scripts, and what they compute holds up."""

import re
import runpy
from types import SimpleNamespace

import _zelvane_core as zc
import numpy as np
import pytest
from example_scripts import EXAMPLES, run_example
from zelvane_core import Model, solve


@pytest.fixture(scope="module")
def car_rental():
    return SimpleNamespace(**runpy.run_path(str(EXAMPLES / "car_rental.py")))


def test_car_rental_planners_agree_and_print_the_grid(car_rental, capsys):
    results = car_rental.main(["--max-cars", "5"])
    out = capsys.readouterr().out

    assert len(results) == 3
    policies = [result.labels.tolist() for result in results.values()]
    assert policies[1] == policies[0]
    assert policies[2] == policies[0]
    assert all(result.converged for result in results.values())
    values = np.array([result.values for result in results.values()])
    assert np.ptp(values, axis=0).max() < 1e-6
    assert "policies differ in 0 of 36 states" in out
    for name in results:
        assert name in out
    grid = [re.fullmatch(r" *(\d+) \|((?: +-?\d+)+)", line) for line in out.splitlines()]
    grid = [(int(row[1]), [int(a) for a in row[2].split()]) for row in grid if row]
    # Row n1 lists the moves for n1 cars at the first location, top row first.
    by_first_location = np.reshape(policies[0], (6, 6))
    assert grid == [(n1, by_first_location[n1].tolist()) for n1 in range(5, -1, -1)]


def test_car_rental_writes_the_plot(car_rental, tmp_path, capsys):
    pytest.importorskip("matplotlib")
    path = tmp_path / "car_rental.png"
    car_rental.main(["--max-cars", "3", "--plot", str(path)])
    assert path.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert f"plot written to {path}" in capsys.readouterr().out


def example_output(script: str, *args: str) -> str:
    return run_example(script, *args, timeout=300).stdout


def test_frozenlake_prints_each_policy_on_the_map():
    pytest.importorskip("gymnasium")
    output = example_output("frozenlake.py", "--steps", "20000", "--episodes", "10")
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
    assert desc[0] == b"S"
    results = example["solve"](Model.from_gymnasium(env), start_state=0, steps=0, seed=1)
    # The optimal policy reaches the goal in about 63% of the seeded episodes; a table
    # built with its columns mixed up gives policies that almost never get there.
    for name in ("value iteration (Jacobi)", "value iteration (Gauss-Seidel)", "policy iteration"):
        assert example["success_rate"](env, results[name].actions, 200) > 0.5, name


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
    evaluated = example["policy_values"](P, R, positions, 0.95)
    np.testing.assert_allclose(result["value"], evaluated, rtol=0, atol=1e-9)


@pytest.mark.parametrize(
    "script, args",
    [("from_arrays.py", ["--capacity", "3"]), ("typed_usage.py", [])],
    ids=["from_arrays", "typed_usage"],
)
def test_example_runs(script, args):
    assert example_output(script, *args)


def test_restarts_send_only_the_absorbing_states_back_to_the_start():
    table = np.array(
        [
            [0, 0, 1, 1.0, 0.0],
            [1, 0, 1, 1.0, 0.0],  # absorbing, with two actions
            [1, 1, 1, 1.0, 2.0],
            [2, 0, 2, 0.5, 0.0],  # stays only half the time
            [2, 0, 0, 0.5, 0.0],
            [3, 0, 3, 1.0, -1.0],
        ]
    )
    model = Model.from_table(table)
    assert model.absorbing_states().tolist() == [1, 3]

    restarted = model.with_restarts(start=2)
    expected = table.copy()
    expected[[1, 2, 5], 2] = 2
    np.testing.assert_array_equal(restarted.table, expected)
    assert restarted.index == model.index


def test_frozenlakes_absorbing_states_are_its_holes_and_goal():
    gym = pytest.importorskip("gymnasium")
    lake = gym.make("FrozenLake-v1", map_name="8x8", is_slippery=True)
    terminal = np.flatnonzero(np.isin(lake.unwrapped.desc.ravel(), [b"H", b"G"]))
    np.testing.assert_array_equal(Model.from_gymnasium(lake).absorbing_states(), terminal)


def test_learning_curve_measures_the_value_lost_at_the_start():
    pytest.importorskip("gymnasium")
    import learning_curve

    for task in (learning_curve.frozen_lake(), learning_curve.cliff_walk()):
        measure = learning_curve.Measure(task)
        optimal = solve(task.model, gamma=task.gamma, theta=1e-12, max_iter=100_000)
        assert measure.value_lost(optimal.actions) == 0.0
        # Left (position 0) everywhere never leaves the first column, nor reaches the goal.
        assert measure.value_lost([0] * task.model.n_states) == 1.0
        assert 0.0 < measure.optimal < 1.0


def test_learning_curve_runs_and_draws(tmp_path):
    pytest.importorskip("gymnasium")
    pytest.importorskip("matplotlib")
    path = tmp_path / "curves.png"
    output = example_output(
        "learning_curve.py", "--seeds", "2", "--max-steps", "10000", "--plot", str(path)
    )
    assert path.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    medians = [line for line in output.splitlines() if "epsilon_min" in line]
    assert len(medians) == 2 * 2 * 3
    assert all(len(line.split()) == 5 + 2 for line in medians)  # two numbers of steps
