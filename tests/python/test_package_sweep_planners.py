"""The planners made of Jacobi sweeps: solve_finite_horizon stage by stage against
the module's one-sweep calls and a plain backward induction written here; solve's
modified policy iteration and epsilon stopping against the optimal values and the
policies' values of dense solves over every policy of small models."""

import functools
import itertools
import math

import _zelvane_core as zc
import numpy as np
import pytest
from exact import exact
from machine import MACHINE
from test_package_chain import dense_chain
from test_package_results import labelled_model
from zelvane_core import Model, action_values, models, solve, solve_finite_horizon

STOP, ROLL = 0, 1


def die_game():
    """Roll a die up to n times and win the last face rolled, or stop earlier and win
    the face showing. State 0 is before the first roll, 1 to 6 the face showing, 7
    after stopping."""
    rows = [[0, ROLL, face, 1 / 6, 0.0] for face in range(1, 7)]
    for face in range(1, 7):
        rows.append([face, STOP, 7, 1.0, face])
        rows += [[face, ROLL, rolled, 1 / 6, 0.0] for rolled in range(1, 7)]
    rows.append([7, STOP, 7, 1.0, 0.0])
    return Model.from_table(rows)


# The face showing when the rolls run out is won; not having rolled is no way to end.
DIE_FACE_KEPT = [-math.inf, 1, 2, 3, 4, 5, 6, 0]


def test_the_die_game_keeps_the_known_thresholds():
    # With n rolls left the game is worth E[max(face, its worth with n - 1 left)]:
    # 3.5, 4.25 and 14/3; a face is kept where it beats rolling again.
    solved = solve_finite_horizon(die_game(), horizon=3, terminal_values=DIE_FACE_KEPT)
    assert solved.values[:, 0].tolist() == pytest.approx([14 / 3, 4.25, 3.5, -math.inf])
    assert solved.values[1, 1:7].tolist() == pytest.approx([4.25] * 4 + [5, 6])
    assert solved.values[2, 1:7].tolist() == pytest.approx([3.5] * 3 + [4, 5, 6])
    assert solved.labels[1, 1:7].tolist() == [ROLL] * 4 + [STOP] * 2
    assert solved.labels[2, 1:7].tolist() == [ROLL] * 3 + [STOP] * 3


def some_terminal_values(n_states, infinite, seed):
    values = np.random.default_rng(seed).normal(size=n_states) * 5
    if infinite:
        values[1::7] = -math.inf
        values[-1] = math.inf
    return values


MODELS = {
    "machine": lambda: Model.from_table(MACHINE),
    "labels not positions": lambda: Model.from_table(labelled_model()),
    "grid without slip": lambda: models.gridworld(side=3, slip=0.0),
    "random": lambda: models.random_model(n_states=40, n_actions=3, seed=9),
}


@pytest.mark.parametrize("infinite", [False, True], ids=["finite ends", "infinite ends"])
@pytest.mark.parametrize("gamma", [1.0, 0.9, 0.0])
@pytest.mark.parametrize("horizon", [0, 1, 7])
@pytest.mark.parametrize("make_model", MODELS.values(), ids=MODELS.keys())
def test_each_stage_is_the_modules_one_sweep_from_the_next(make_model, horizon, gamma, infinite):
    model = make_model()
    terminal = some_terminal_values(model.n_states, infinite, seed=horizon)
    solved = solve_finite_horizon(model, horizon=horizon, gamma=gamma, terminal_values=terminal)

    assert solved.values.shape == (horizon + 1, model.n_states)
    assert solved.labels.shape == solved.actions.shape == (horizon, model.n_states)
    assert solved.labels.dtype == solved.actions.dtype == np.int64
    assert exact(solved.values[horizon].tolist()) == exact(terminal.tolist())
    for stage in reversed(range(horizon)):
        later = solved.values[stage + 1].tolist()
        sweep = zc.vi_cpp(model.table, model.index, model.n_states, gamma, 0.0, later, 1, 1)
        assert exact(solved.values[stage].tolist()) == exact(sweep["value"])
        assert solved.labels[stage].tolist() == sweep["policy_idx"]
        # A state none of whose actions is worth more than -inf takes position 0.
        lost = solved.values[stage] == -math.inf
        assert np.all(solved.actions[stage][lost] == 0)
        chosen = model.labels_of(solved.actions[stage])
        assert np.array_equal(chosen[~lost], solved.labels[stage][~lost])
    assert (solved.horizon, solved.arguments["gamma"]) == (horizon, gamma)
    assert exact(solved.arguments["terminal_values"].tolist()) == exact(terminal.tolist())


@pytest.mark.parametrize("gamma", [1.0, 0.9])
@pytest.mark.parametrize("horizon", [1, 30])
def test_the_first_stage_is_a_solve_of_horizon_sweeps_from_the_terminal_values(horizon, gamma):
    model = models.random_model(n_states=50, n_actions=4, seed=2)
    terminal = some_terminal_values(model.n_states, False, seed=3)
    staged = solve_finite_horizon(model, horizon=horizon, gamma=gamma, terminal_values=terminal)
    swept = solve(model, gamma=gamma, theta=0.0, max_iter=horizon, v_init=terminal)
    assert exact(staged.values[0].tolist()) == exact(swept.values.tolist())
    assert staged.labels[0].tolist() == swept.labels.tolist()
    assert staged.actions[0].tolist() == swept.actions.tolist()


def test_without_terminal_values_the_walk_ends_worth_0_and_horizon_0_is_just_them():
    forest = models.forest()
    assert solve_finite_horizon(forest, horizon=1).values.tolist() == [[0, 1, 4], [0, 0, 0]]
    ended = solve_finite_horizon(forest, horizon=0, terminal_values=[1, -math.inf, math.inf])
    assert ended.values.tolist() == [[1, -math.inf, math.inf]]
    assert ended.labels.shape == ended.actions.shape == (0, 3)


@pytest.mark.parametrize("horizon", [1, 5])
def test_at_gamma_0_every_stage_takes_the_best_expected_reward(horizon):
    model = models.random_model(n_states=30, n_actions=3, seed=4)
    terminal = some_terminal_values(model.n_states, False, seed=5)
    solved = solve_finite_horizon(model, horizon=horizon, gamma=0.0, terminal_values=terminal)
    rewards = action_values(model, np.zeros(model.n_states), gamma=0.0)
    for stage in range(horizon):
        assert exact(solved.values[stage].tolist()) == exact(rewards.max(axis=1).tolist())
        assert solved.actions[stage].tolist() == rewards.argmax(axis=1).tolist()


def backward_induction(model, horizon, gamma, terminal):
    """Values and first best positions, stage by stage: an action is worth its
    expected reward and gamma times the expected value after it, over its rows of
    positive probability; inf - inf (NaN) counts as -inf."""
    values, rules = [np.asarray(terminal, dtype=np.float64)], []
    for _ in range(horizon):
        later = values[0]
        worth = np.full((model.n_states, model.n_actions.max()), -math.inf)
        for state, ranges in enumerate(model.index):
            for position, (first, end) in enumerate(ranges):
                rows = model.table[first:end]
                rows = rows[rows[:, 3] > 0]
                with np.errstate(invalid="ignore"):
                    expected_later = rows[:, 3] @ later[rows[:, 2].astype(int)]
                action = rows[:, 3] @ rows[:, 4] + gamma * expected_later
                worth[state, position] = -math.inf if math.isnan(action) else action
        values.insert(0, worth.max(axis=1))
        rules.insert(0, worth.argmax(axis=1))
    return np.array(values), np.array(rules).reshape(horizon, model.n_states)


# A row of probability 0 into a state worth -inf makes its action's sweep NaN,
# (gamma * -inf + reward) * 0, so that the action is never chosen: backward
# induction leaves such rows out. These models have none.
INDUCTION_CASES = {
    "die": (die_game, lambda _: DIE_FACE_KEPT),
    "forest of 8 ages": (
        lambda: models.forest(n_ages=8, fire_probability=0.3),
        lambda n: some_terminal_values(n, False, seed=6),
    ),
    "random": (
        lambda: models.random_model(n_states=40, n_actions=3, seed=9),
        lambda n: some_terminal_values(n, False, seed=6),
    ),
    "random, infinite ends": (
        lambda: models.random_model(n_states=40, n_actions=3, seed=9),
        lambda n: some_terminal_values(n, True, seed=6),
    ),
}


@pytest.mark.parametrize("gamma", [1.0, 0.95])
@pytest.mark.parametrize("make_model, terminal_of", INDUCTION_CASES.values(), ids=INDUCTION_CASES)
def test_values_and_decision_rule_are_those_of_backward_induction(make_model, terminal_of, gamma):
    model = make_model()
    terminal = terminal_of(model.n_states)
    values, rules = backward_induction(model, 6, gamma, terminal)
    solved = solve_finite_horizon(model, horizon=6, gamma=gamma, terminal_values=terminal)
    np.testing.assert_allclose(solved.values, values, rtol=1e-13, atol=1e-12)
    assert solved.actions.tolist() == rules.tolist()


SMALL_MODELS = {
    "machine": lambda: Model.from_table(MACHINE),
    "forest": models.forest,
    "grid": lambda: models.gridworld(side=2),
    "random": lambda: models.random_model(n_states=5, n_actions=3, seed=12),
}


def policy_values(model, actions, gamma):
    transitions, rewards = dense_chain(model, actions)
    return np.linalg.solve(np.eye(model.n_states) - gamma * transitions, rewards)


@functools.cache
def optimal_values(name, gamma):
    """The largest values of every policy, state by state, which one policy reaches."""
    model = SMALL_MODELS[name]()
    every_policy = itertools.product(*(range(count) for count in model.n_actions))
    return functools.reduce(
        np.maximum, (policy_values(model, actions, gamma) for actions in every_policy)
    )


def rounding(name, gamma):
    """What the dense solves' rounding may leave, against the largest value."""
    return 1e-13 * (1.0 + np.abs(optimal_values(name, gamma)).max()) / (1.0 - gamma)


@pytest.mark.parametrize("gamma", [0.0, 0.9, 1.0])
@pytest.mark.parametrize("theta, max_iter", [(1e-8, 10_000), (0.0, 25)], ids=["theta", "capped"])
@pytest.mark.parametrize("norm", ["sup", "relative", "euclidean"])
@pytest.mark.parametrize("make_model", MODELS.values(), ids=MODELS.keys())
def test_mpi_without_evaluation_sweeps_is_vi(make_model, norm, theta, max_iter, gamma):
    model = make_model()
    v_init = np.random.default_rng(7).normal(size=model.n_states)
    given = {"gamma": gamma, "theta": theta, "norm": norm, "max_iter": max_iter, "v_init": v_init}
    vi = solve(model, method="vi", **given)
    mpi = solve(model, method="mpi", evaluation_sweeps=0, **given)
    assert exact(mpi.values.tolist()) == exact(vi.values.tolist())
    assert mpi.labels.tolist() == vi.labels.tolist()
    assert mpi.actions.tolist() == vi.actions.tolist()
    assert (mpi.n_iter, mpi.converged) == (vi.n_iter, vi.converged)


@pytest.mark.parametrize("sweeps", [None, 1, 30])
@pytest.mark.parametrize("gamma", [0.5, 0.95])
@pytest.mark.parametrize("name", SMALL_MODELS)
def test_mpi_reaches_the_optimal_values_and_an_optimal_policy(name, gamma, sweeps):
    model = SMALL_MODELS[name]()
    v_init = np.random.default_rng(8).normal(size=model.n_states) * 10
    solved = solve(
        model,
        gamma=gamma,
        method="mpi",
        evaluation_sweeps=sweeps,
        theta=1e-12,
        max_iter=10_000,
        v_init=v_init,
    )
    optimal = optimal_values(name, gamma)
    # A last greedy sweep that changes the values by less than theta leaves them
    # within theta * gamma / (1 - gamma) of the optimal values.
    tolerance = 1e-12 * gamma / (1 - gamma) + rounding(name, gamma)
    assert solved.converged
    assert solved.method == "mpi"
    np.testing.assert_allclose(solved.values, optimal, rtol=0, atol=tolerance)
    np.testing.assert_allclose(
        policy_values(model, solved.actions, gamma), optimal, rtol=0, atol=2 * tolerance
    )
    assert solved.arguments["evaluation_sweeps"] == (4 if sweeps is None else sweeps)


@pytest.mark.parametrize("method", ["vi", "vigs", "mpi"])
@pytest.mark.parametrize("gamma", [0.5, 0.9, 0.99])
@pytest.mark.parametrize("name", SMALL_MODELS)
def test_epsilon_makes_the_policy_epsilon_optimal(name, gamma, method):
    model = SMALL_MODELS[name]()
    optimal = optimal_values(name, gamma)
    for epsilon in (3.0, 0.1, 1e-6):
        solved = solve(model, gamma=gamma, method=method, epsilon=epsilon, max_iter=100_000)
        own = policy_values(model, solved.actions, gamma)
        # The bound: the values lie within epsilon / 2 of the optimal values and of
        # the policy's own, so that the policy falls short by less than epsilon.
        assert solved.converged
        assert np.abs(solved.values - optimal).max() < epsilon / 2 + rounding(name, gamma)
        assert np.abs(solved.values - own).max() < epsilon / 2 + rounding(name, gamma)
        assert (optimal - own).max() < epsilon + rounding(name, gamma)


def test_epsilon_sets_theta_and_both_are_kept():
    forest = models.forest()
    solved = solve(forest, gamma=0.9, method="vigs", epsilon=0.1, max_iter=1000)
    theta = 0.1 * (1 - 0.9) / (2 * 0.9)
    assert (solved.arguments["theta"], solved.arguments["epsilon"]) == (theta, 0.1)
    same = solve(forest, gamma=0.9, method="vigs", theta=theta, max_iter=1000)
    assert exact(solved.values.tolist()) == exact(same.values.tolist())
    assert solved.n_iter == same.n_iter
    assert "epsilon" not in same.arguments


def test_epsilon_at_gamma_0_stops_after_the_one_sweep_that_is_exact():
    model = models.random_model(n_states=30, n_actions=3, seed=4)
    solved = solve(model, gamma=0.0, epsilon=1e-9, max_iter=100)
    rewards = action_values(model, np.zeros(model.n_states), gamma=0.0)
    assert (solved.n_iter, solved.converged, solved.arguments["theta"]) == (1, True, math.inf)
    assert solved.values.tolist() == rewards.max(axis=1).tolist()
