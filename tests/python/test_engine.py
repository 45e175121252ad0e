"""The package's engine against the module: every run of a prepared model gives the
module's call with the same arguments, bit for bit, at every double and whatever the
number of threads; a long run lets other Python threads run and stops on Ctrl-C."""

import math
import signal
import subprocess
import sys
import threading
import time

import _zelvane_core as zc
import numpy as np
import pytest
from exact import exact
from reference_backup import SPECIAL_VALUES, backup
from zelvane_core import _engine, models

THREADS = [1, 2, 3, 7]
GAMMAS = [0.95, 1.0, 1.5, -0.5, -0.0, 5e-324, math.inf, -math.inf, math.nan]
NORMS = [0, 1, 2]
DISTANCES = {0: zc.relative_sup_norm, 1: zc.sup_norm}


def edge_table(seed):
    """A random model large enough to split between 7 threads, with NaN, infinite,
    negative-zero and subnormal probabilities and rewards in some of its rows."""
    table = models.random_model(n_states=40_000, n_actions=2, seed=seed).table.copy()
    rng = np.random.default_rng(seed)
    for column in (3, 4):
        rows = rng.choice(len(table), size=40, replace=False)
        table[rows, column] = rng.choice(SPECIAL_VALUES, size=40)
    return table


@pytest.fixture(scope="module", params=["plain", "edge cells"])
def prepared(request):
    """A table, its index and its prepared model."""
    table = (
        models.random_model(n_states=40_000, n_actions=2, seed=3).table
        if request.param == "plain"
        else edge_table(4)
    )
    return table, zc.build_transition_index(table), _engine.PreparedModel(table)


def start_values(n, seed):
    values = np.random.default_rng(seed).normal(size=n) * 10
    values[: 7 * (n // 7) : n // 7] = SPECIAL_VALUES
    return values


def same(engine_run, module_result):
    values, labels, n_iter, *_ = engine_run
    assert exact(values.tolist()) == exact(module_result["value"])
    assert labels.tolist() == module_result["policy_idx"]
    assert n_iter == module_result["n_iter"]


@pytest.mark.parametrize("gamma", GAMMAS, ids=str)
def test_value_iteration_is_the_modules_call(prepared, gamma):
    table, index, engine = prepared
    n = len(index)
    v_init = start_values(n, 1)
    for norm in NORMS:
        for in_place, planner in ((False, zc.vi_cpp), (True, zc.vigs_cpp)):
            result = planner(table, index, n, gamma, 1e-6, v_init.tolist(), 12, norm)
            for threads in THREADS if not in_place else [1, 3]:
                run = engine.value_iteration(in_place, gamma, 1e-6, v_init, 12, norm, threads, None)
                same(run, result)
                # The last change is the one the stopping test measured.
                before = planner(table, index, n, gamma, 1e-6, v_init.tolist(), 11, norm)
                last = DISTANCES.get(norm, zc.euclidean_norm)(result["value"], before["value"])
                assert exact(run[3]) == exact(last) or result["n_iter"] < 12


@pytest.mark.parametrize("gamma", [0.95, math.inf, math.nan, -0.0])
def test_policy_iteration_and_evaluation_are_the_modules_calls(prepared, gamma):
    table, index, engine = prepared
    n = len(index)
    v_init = start_values(n, 2)
    policy = np.random.default_rng(3).integers(0, 2, size=n)
    for norm in NORMS:
        result = zc.pi_cpp(table, index, n, gamma, 1e-6, v_init.tolist(), policy.tolist(), 4, norm)
        same(engine.policy_iteration(gamma, 1e-6, v_init, policy, 4, norm), result)
        cut = [[ranges[position]] for ranges, position in zip(index, policy.tolist(), strict=True)]
        for in_place, planner in ((True, zc.vigs_cpp), (False, zc.vi_cpp)):
            result = planner(table, cut, n, gamma, 1e-6, v_init.tolist(), 6, norm)
            for threads in THREADS:
                run = engine.evaluate_policy(
                    in_place, policy, gamma, 1e-6, v_init, 6, norm, threads, None
                )
                same(run, result)


def test_action_values_are_the_plain_backups(prepared):
    table, index, engine = prepared
    values = start_values(len(index), 4)
    for gamma in (0.9, math.inf, math.nan):
        q = engine.action_values(values, gamma)
        some = list(range(0, len(index), 997))
        expected = [
            backup(table, bounds, values.tolist(), gamma)
            for state in some
            for bounds in index[state]
        ]
        starts = np.cumsum([0] + [len(ranges) for ranges in index])
        got = [
            float(q[starts[state] + position])
            for state in some
            for position in range(len(index[state]))
        ]
        assert exact(got) == exact(expected)


def test_positions_of_labels_are_where_the_table_names_them():
    table = models.random_model(n_states=300, n_actions=3, seed=5).table.copy()
    # Labels that are not 0, 1, 2 in order: each state's reversed, and one state's
    # actions 10 and -7.
    table[:, 1] = 2 - table[:, 1]
    state_4 = table[:, 0] == 4
    table[state_4, 1] = np.choose(table[state_4, 1].astype(int), [0, -7, 10])
    engine = _engine.PreparedModel(table)
    index = zc.build_transition_index(table)
    rng = np.random.default_rng(6)
    positions = rng.integers(0, 3, size=300)
    labels = np.array([int(table[index[s][p][0], 1]) for s, p in enumerate(positions)])
    labels[[8, 9]] = [3, 2**40]  # no action of theirs
    expected = positions.copy()
    expected[[8, 9]] = -1
    assert engine.positions_of_labels(labels).tolist() == expected.tolist()
    with pytest.raises(ValueError, match="labels has 299 entries; the model has n_states = 300"):
        engine.positions_of_labels(labels[1:])


@pytest.mark.parametrize("sarsa", [False, True], ids=["q_learning", "sarsa"])
def test_learners_are_the_modules_calls(prepared, sarsa):
    table, index, engine = prepared
    learner = zc.sarsa_cpp if sarsa else zc.qlearning_cpp
    for gamma, seed in ((0.9, 0), (math.inf, 7), (1.5, 2**32 - 1)):
        result = learner(table, index, len(index), gamma, 0.1, 0.3, 5, 200_000, seed)
        same(engine.learn(sarsa, gamma, 0.1, 0.3, 5, 200_000, seed), result)


@pytest.mark.parametrize("gamma", [1.0, 0.9, 0.0, math.nan])
def test_a_finite_horizon_is_one_jacobi_sweep_a_stage(prepared, gamma):
    table, index, engine = prepared
    n = len(index)
    terminal = start_values(n, 5)
    for threads in THREADS:
        values, labels, actions = engine.finite_horizon(gamma, terminal, 3, threads)
        later = terminal.tolist()
        assert exact(values[3].tolist()) == exact(later)
        for stage in (2, 1, 0):
            result = zc.vi_cpp(table, index, n, gamma, 0.0, later, 1, 1)
            assert exact(values[stage].tolist()) == exact(result["value"])
            assert labels[stage].tolist() == result["policy_idx"]
            # Each action is the one whose label the sweep reports.
            for state in range(0, n, 997):
                if values[stage][state] != -math.inf:
                    first, _ = index[state][actions[stage][state]]
                    assert int(table[first, 1]) == labels[stage][state]
            later = result["value"]


def test_modified_policy_iteration_is_its_module_calls(prepared):
    table, index, engine = prepared
    n = len(index)
    v_init = start_values(n, 6)
    labels_of = [[int(table[first, 1]) for first, _ in ranges] for ranges in index]
    for norm in NORMS:
        result = zc.vi_cpp(table, index, n, 0.9, 1e-3, v_init.tolist(), 5, norm)
        for threads in (1, 7):
            same(engine.modified_policy_iteration(0.9, 1e-3, v_init, 5, norm, 0, threads), result)
        # Two iterations of two evaluation sweeps each, then the last greedy sweep.
        values = v_init.tolist()
        for _ in range(2):
            greedy = zc.vi_cpp(table, index, n, 0.9, 1e-3, values, 1, norm)
            policy = [
                labels.index(label) if value != -math.inf else 0
                for labels, label, value in zip(
                    labels_of, greedy["policy_idx"], greedy["value"], strict=True
                )
            ]
            cut = [[ranges[position]] for ranges, position in zip(index, policy, strict=True)]
            values = zc.vi_cpp(table, cut, n, 0.9, 0.0, greedy["value"], 2, norm)["value"]
        last = zc.vi_cpp(table, index, n, 0.9, 1e-3, values, 1, norm)
        last["n_iter"] = 3
        for threads in (1, 3):
            same(engine.modified_policy_iteration(0.9, 0.0, v_init, 3, norm, 2, threads), last)


LONG_SOLVE = """
import sys, time
import numpy as np
from zelvane_core import _engine, models
model = models.car_rental(max_cars=12)
engine = _engine.PreparedModel(model.table)
print("started", flush=True)
started = time.perf_counter()
try:
    engine.value_iteration(
        False, 0.999999, 0.0, np.zeros(engine.n_states), 10**9, 1, int(sys.argv[1]), None
    )
except KeyboardInterrupt:
    print(f"interrupted after {time.perf_counter() - started:.2f} s", flush=True)
"""


@pytest.mark.parametrize("threads", [1, 2])
def test_ctrl_c_ends_a_long_run(threads):
    run = subprocess.Popen(
        [sys.executable, "-c", LONG_SOLVE, str(threads)], stdout=subprocess.PIPE, text=True
    )
    assert run.stdout.readline().strip() == "started"
    time.sleep(1.0)
    sent = time.perf_counter()
    run.send_signal(signal.SIGINT)
    out, _ = run.communicate(timeout=30)
    assert time.perf_counter() - sent < 5.0
    assert run.returncode == 0, out
    assert out.startswith("interrupted after"), out


def test_a_run_lets_other_python_threads_run():
    model = models.car_rental(max_cars=12)
    engine = _engine.PreparedModel(model.table)
    counted, running = [0], [True]

    def count():
        while running[0]:
            counted[0] += 1

    counter = threading.Thread(target=count)
    counter.start()
    started = counted[0]
    engine.value_iteration(False, 0.99, 0.0, np.zeros(engine.n_states), 300, 1, 1, None)
    during = counted[0] - started
    running[0] = False
    counter.join()
    assert during > 1000
