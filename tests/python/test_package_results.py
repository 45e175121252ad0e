"""Every function of zelvane_core gives the result of the module's call it makes, bit
for bit, and says rightly whether the stopping rule ended a solve."""

import math

import _zelvane_core as zc
import numpy as np
import pytest
from exact import exact
from machine import MACHINE
from random_models import random_model
from reference_backup import SPECIAL_VALUES, backup
from tables import chain_model
from zelvane_core import Model, action_values, evaluate_policy, greedy, learn, solve

NORMS = {"relative": 0, "sup": 1, "euclidean": 2}
PLANNERS = {"vi": zc.vi_cpp, "vigs": zc.vigs_cpp, "pi": zc.pi_cpp}


def labelled_model():
    """Eight states of two to four actions labelled 7, 3, 9, 5: labels are not
    positions."""
    table, _ = random_model(np.random.default_rng(23), 8, (2, 4), (1, 3), labels=[7, 3, 9, 5])
    return table


MODELS = {"machine": MACHINE, "labelled": labelled_model()}


@pytest.fixture(params=MODELS)
def named(request):
    """Each model's table, and the Model made of it."""
    table = MODELS[request.param]
    return table, Model.from_table(table)


def core_plan(method, table, gamma, theta, v_init, max_iter, norm, policy_init=None):
    index = zc.build_transition_index(table)
    n_states = len(index)
    if method == "pi":
        return zc.pi_cpp(
            table,
            index,
            n_states,
            gamma,
            theta,
            list(v_init),
            list(policy_init),
            max_iter,
            NORMS[norm],
        )
    return PLANNERS[method](
        table, index, n_states, gamma, theta, list(v_init), max_iter, NORMS[norm]
    )


def assert_same(solution, result):
    assert exact(solution.values.tolist()) == exact(result["value"])
    assert solution.labels.tolist() == result["policy_idx"]
    assert solution.n_iter == result["n_iter"]


@pytest.mark.parametrize("norm", NORMS)
@pytest.mark.parametrize("method", PLANNERS)
def test_solve_is_the_modules_call(named, method, norm):
    table, model = named
    v_init = np.linspace(-1.0, 1.0, model.n_states)
    policy_init = (model.n_actions - 1) if method == "pi" else None
    solution = solve(
        model,
        gamma=0.95,
        method=method,
        theta=1e-9,
        norm=norm,
        max_iter=500,
        v_init=v_init,
        policy_init=policy_init,
    )
    result = core_plan(
        method,
        table,
        0.95,
        1e-9,
        v_init,
        500,
        norm,
        None if policy_init is None else policy_init.tolist(),
    )
    assert_same(solution, result)
    assert solution.converged
    assert model.labels_of(solution.actions).tolist() == result["policy_idx"]
    assert solution.arguments["gamma"] == 0.95
    assert solution.method == method


@pytest.mark.parametrize("method", ["vi", "vigs"])
def test_progress_gives_the_result_of_one_call(named, method, capsys):
    pytest.importorskip("tqdm")
    table, model = named
    solution = solve(model, gamma=0.9, method=method, theta=1e-10, max_iter=1000, progress=True)
    assert_same(
        solution, core_plan(method, table, 0.9, 1e-10, [0.0] * (int(table[-1, 0]) + 1), 1000, "sup")
    )
    assert solution.converged
    assert f"{solution.n_iter}/{solution.n_iter}" in capsys.readouterr().err


def sweep_distances(method, table, gamma, count, norm):
    """The distance of each of the first count sweeps of one call, from one-sweep calls."""
    distance = {0: zc.relative_sup_norm, 1: zc.sup_norm}.get(NORMS[norm], zc.euclidean_norm)
    values, distances = [0.0] * (int(table[-1, 0]) + 1), []
    for _ in range(count):
        swept = core_plan(method, table, gamma, 0.0, values, 1, norm)["value"]
        distances.append(distance(swept, values))
        values = swept
    return distances


# Where the run reaches max_iter, converged is whether the last sweep's distance was
# below theta: a theta just above that distance converges at max_iter, one equal to
# it does not (the stopping rule is strict). Sweep 1's distance is measured from
# v_init; other norms and in-place sweeps take the run to the sweep before last.
@pytest.mark.parametrize("progress", [False, True], ids=["one_call", "progress"])
@pytest.mark.parametrize("norm", NORMS)
@pytest.mark.parametrize("method", ["vi", "vigs"])
@pytest.mark.parametrize("max_iter", [1, 2, 30])
def test_converged_at_max_iter_is_the_stopping_rule_on_the_last_sweep(
    method, norm, max_iter, progress
):
    last = sweep_distances(method, MACHINE, 0.9, max_iter, norm)[-1]
    model = Model.from_table(MACHINE)
    for theta, converged in [
        (math.nextafter(last, math.inf), True),
        (last, False),
        (last / 2, False),
        (0.0, False),
    ]:
        solution = solve(
            model,
            gamma=0.9,
            method=method,
            theta=theta,
            norm=norm,
            max_iter=max_iter,
            progress=progress,
        )
        assert_same(solution, core_plan(method, MACHINE, 0.9, theta, [0.0, 0.0], max_iter, norm))
        assert solution.n_iter == max_iter
        assert solution.converged is converged, (theta, last)


# Policy iteration caps its evaluations by max_iter too, so that a smaller max_iter
# changes its iterations: the others repeat the run that stopped on its own.
@pytest.mark.parametrize("method", ["vi", "vigs", "mpi"])
def test_a_run_at_max_iter_is_converged_where_its_last_change_met_theta(method):
    model = Model.from_table(MACHINE)
    stopped = solve(model, gamma=0.9, method=method, theta=1e-8, max_iter=2)
    assert stopped.n_iter == 2
    assert stopped.converged is False
    needed = solve(model, gamma=0.9, method=method, theta=1e-8, max_iter=1000)
    assert needed.converged
    assert needed.n_iter < 1000
    at_max_iter = solve(model, gamma=0.9, method=method, theta=1e-8, max_iter=needed.n_iter)
    assert at_max_iter.converged
    assert exact(at_max_iter.values.tolist()) == exact(needed.values.tolist())


@pytest.mark.parametrize(
    "method, learner", [("q_learning", zc.qlearning_cpp), ("sarsa", zc.sarsa_cpp)]
)
def test_learn_is_the_modules_call(named, method, learner):
    table, model = named
    solution = learn(
        model,
        method=method,
        gamma=0.9,
        alpha=0.1,
        epsilon_min=0.05,
        n_steps=5000,
        seed=2**32 - 1,
        start_state=1,
    )
    result = learner(table, model.index, model.n_states, 0.9, 0.05, 0.1, 1, 5000, 2**32 - 1)
    assert_same(solution, result)
    assert solution.converged is None
    assert model.labels_of(solution.actions).tolist() == result["policy_idx"]


@pytest.mark.parametrize("gamma", [0.0, 0.9, 1.0])
def test_action_values_and_greedy_are_the_planners_backups(named, gamma):
    table, model = named
    rng = np.random.default_rng(5)
    for values in [
        rng.normal(size=model.n_states) * 10,
        rng.choice(SPECIAL_VALUES, size=model.n_states),
    ]:
        q = action_values(model, values, gamma=gamma)
        for state, ranges in enumerate(model.index):
            expected = [backup(table, bounds, values.tolist(), gamma) for bounds in ranges]
            assert exact(q[state, : len(ranges)].tolist()) == exact(expected)
            assert np.isnan(q[state, len(ranges) :]).all()
        one_sweep = zc.vi_cpp(table, model.index, model.n_states, gamma, 0.0, values.tolist(), 1, 1)
        positions = greedy(model, values, gamma=gamma)
        has_best = np.array(one_sweep["value"]) != -math.inf
        assert (
            model.labels_of(positions)[has_best] == np.array(one_sweep["policy_idx"])[has_best]
        ).all()
        assert (positions[~has_best] == 0).all()


@pytest.mark.parametrize("norm", NORMS)
def test_evaluate_policy_is_in_place_sweeps_over_the_policys_actions(named, norm):
    table, model = named
    actions = model.n_actions - 1
    solution = evaluate_policy(model, actions, gamma=0.9, theta=1e-10, max_iter=1000, norm=norm)
    cut = [[ranges[position]] for ranges, position in zip(model.index, actions, strict=True)]
    result = zc.vigs_cpp(
        table, cut, model.n_states, 0.9, 1e-10, [0.0] * model.n_states, 1000, NORMS[norm]
    )
    assert_same(solution, result)
    assert solution.actions.tolist() == actions.tolist()
    assert solution.converged
    # The values of policy iteration's last policy are that policy's.
    stable = solve(model, gamma=0.9, method="pi", theta=1e-10, max_iter=1000)
    evaluated = evaluate_policy(model, stable.actions, gamma=0.9, theta=1e-10, max_iter=1000)
    assert np.allclose(evaluated.values, stable.values, atol=1e-8)


def test_models_from_arrays_and_with_restarts_keep_the_rows_in_place():
    shuffled = MACHINE[[3, 2, 0, 1]]
    model = Model.from_arrays(*shuffled.T)
    assert exact(model.table.tolist()) == exact(MACHINE.tolist())
    assert Model.from_arrays(*MACHINE.T, n_states=2).n_states == 2

    walk = chain_model(
        [
            [(1, 1.0, 0.0)],
            [(2, 0.5, 1.0), (0, 0.5, 0.0)],
            [(2, 1.0, 0.0)],
        ]
    )
    assert walk.absorbing_states().tolist() == [2]
    restarted = walk.with_restarts(start=1)
    assert restarted.table[3].tolist() == [2, 0, 1, 1.0, 0.0]
    assert np.array_equal(np.delete(restarted.table, 3, axis=0), np.delete(walk.table, 3, axis=0))
    assert walk.with_restarts(terminal=[0, 2]).table[[0, 3], 2].tolist() == [0, 0]


def test_positions_and_labels_turn_into_each_other():
    model = Model.from_table(MODELS["labelled"])
    positions = model.n_actions - 1
    assert model.positions_of(model.labels_of(positions)).tolist() == positions.tolist()


def test_a_gymnasium_model_is_its_transitions_in_order():
    gym = pytest.importorskip("gymnasium")
    env = gym.make("FrozenLake-v1", map_name="4x4", is_slippery=True)
    model = Model.from_gymnasium(env)
    P = env.unwrapped.P
    rows = [(s, a, n, p, r) for s in sorted(P) for a in sorted(P[s]) for p, n, r, _ in P[s][a]]
    assert exact(model.table.tolist()) == exact(np.array(rows, dtype=np.float64).tolist())
    solution = solve(model, gamma=1.0, theta=1e-12, max_iter=10_000)
    assert solution.converged
    assert 0.82 < solution.values[0] < 0.83
