"""A policy in the long run: solve_average_reward against the gain of every policy
and the bias equations solved densely here, several gains refused by name; simulate
against the walk drawn here from the generator's raw outputs, the table, and the
stationary distribution."""

import functools
import itertools

import numpy as np
import pytest
from tables import chain_model, table_of
from test_learning import RawStream, sample_transition
from test_package_chain import dense_chain, some_actions
from zelvane_core import (
    Model,
    models,
    policy_chain,
    simulate,
    solve_average_reward,
    stationary_distribution,
)


def unichain_gain_and_bias(model, actions, reference):
    """The gain g and the bias h of a chain of one recurrent class, from
    h + g = r + P h with h[reference] = 0: the reference's column of I - P carries
    g instead."""
    transitions, rewards = dense_chain(model, actions)
    system = np.eye(model.n_states) - transitions
    system[:, reference] = 1.0
    assert np.linalg.matrix_rank(system) == model.n_states, "not one recurrent class"
    solution = np.linalg.solve(system, rewards)
    gain, bias = solution[reference], solution.copy()
    bias[reference] = 0.0
    return gain, bias


def dense_stationary_gain(model, actions):
    """pi r, pi with pi P = pi and sum 1, for a chain of one recurrent class."""
    transitions, rewards = dense_chain(model, actions)
    n = model.n_states
    system = np.vstack([transitions.T - np.eye(n), np.ones(n)])
    assert np.linalg.matrix_rank(system) == n, "not one recurrent class"
    distribution = np.linalg.lstsq(system, np.r_[np.zeros(n), 1.0], rcond=None)[0]
    return distribution @ rewards


UNICHAIN_MODELS = {
    "forest": models.forest,
    "forest of 5 ages": lambda: models.forest(n_ages=5, fire_probability=0.3, cut_reward=3.0),
    "random": lambda: models.random_model(n_states=5, n_actions=3, rows_per_action=5, seed=3),
    "random, 2 actions": lambda: models.random_model(n_states=6, n_actions=2, seed=8),
}


@functools.cache
def best_gain(name):
    """The largest gain of every policy, each from its stationary distribution."""
    model = UNICHAIN_MODELS[name]()
    every_policy = itertools.product(*(range(count) for count in model.n_actions))
    return max(dense_stationary_gain(model, actions) for actions in every_policy)


@pytest.mark.parametrize("reference_state", [0, 2])
@pytest.mark.parametrize("name", UNICHAIN_MODELS)
def test_gain_is_the_best_policys_and_the_bias_solves_its_equations(name, reference_state):
    model = UNICHAIN_MODELS[name]()
    solved = solve_average_reward(
        model, theta=1e-11, max_iter=100_000, reference_state=reference_state
    )
    assert solved.converged
    assert solved.span < 1e-11
    assert solved.gain == pytest.approx(best_gain(name), abs=1e-10)
    assert dense_stationary_gain(model, solved.actions) == pytest.approx(best_gain(name), abs=1e-12)
    assert solved.bias[reference_state] == 0.0
    gain, bias = unichain_gain_and_bias(model, solved.actions, reference_state)
    assert gain == pytest.approx(solved.gain, abs=1e-10)
    np.testing.assert_allclose(solved.bias, bias, rtol=0, atol=1e-9)
    # And h + g = max over the actions of r + P h: the policy is greedy for its bias.
    for position in range(int(model.n_actions.max())):
        other = np.minimum(position, model.n_actions - 1)
        transitions, rewards = dense_chain(model, other)
        assert np.all(rewards + transitions @ solved.bias <= solved.bias + solved.gain + 1e-9)
    assert solved.labels.tolist() == model.labels_of(solved.actions).tolist()
    assert solved.arguments == {
        "theta": 1e-11,
        "max_iter": 100_000,
        "reference_state": reference_state,
    }


def test_gain_0_leaves_the_bias_as_the_total_rewards():
    # The gambler's game ends at capital 0, worth 0: the bias from there is the
    # chance of reaching the goal.
    solved = solve_average_reward(models.gamblers_problem(), theta=1e-13, max_iter=10_000)
    assert solved.converged
    assert abs(solved.gain) < 1e-12
    np.testing.assert_allclose(solved.bias[[25, 50, 75]], [0.16, 0.4, 0.64], rtol=0, atol=1e-12)


def test_the_bias_keeps_its_precision_however_many_sweeps_run():
    # Every step earns about 1e8: undiscounted values would reach 1e13 by the last
    # sweep, whose doubles are 2e-3 apart, and lose the bias of size 1 that tells
    # the states apart.
    table = models.random_model(n_states=5, n_actions=2, rows_per_action=5, seed=4).table.copy()
    table[:, 4] += 1e8
    model = Model.from_table(table)
    solved = solve_average_reward(model, theta=0.0, max_iter=100_000)
    assert (solved.n_iter, solved.converged) == (100_000, False)
    gain, bias = unichain_gain_and_bias(model, solved.actions, 0)
    assert solved.gain == pytest.approx(gain, rel=1e-15)
    np.testing.assert_allclose(solved.bias, bias, rtol=0, atol=1e-6)


def one_action_each(moves, rewards):
    """A model of one action per state, labelled 0: moves[s] is the next state."""
    return chain_model([[(move, 1.0, reward)] for move, reward in zip(moves, rewards, strict=True)])


SEVERAL_GAINS = {
    "two loops": (
        one_action_each([0, 2, 1], [1.0, 2.0, 2.0]),
        "2 recurrent classes, {0} earns 1.0, {1, 2} earns 2.0;",
    ),
    # State 0 chooses its class: to the one that earns 2.
    "a way into either": (
        Model.from_table(
            table_of(
                [
                    {0: [(1, 1.0, 0.0)], 1: [(2, 1.0, 0.0)]},
                    {0: [(1, 1.0, 1.0)]},
                    {0: [(2, 1.0, 2.0)]},
                ]
            )
        ),
        "2 recurrent classes, {1} earns 1.0, {2} earns 2.0;",
    ),
}


@pytest.mark.parametrize("model, classes", SEVERAL_GAINS.values(), ids=SEVERAL_GAINS)
def test_several_gains_are_refused_naming_the_classes(model, classes):
    # The message is checked below, part by part.
    with pytest.raises(ValueError) as refused:  # noqa: PT011
        solve_average_reward(model, theta=1e-10, max_iter=1000)
    message = str(refused.value)
    assert message.startswith(
        "the gain may differ from state to state: the change has not settled after "
        "max_iter = 1000 sweeps, and the last greedy policy keeps "
    )
    assert classes in message
    assert "\n" not in message


def test_too_few_sweeps_to_tell_one_gain_from_several_say_so():
    # Staying in 1 earns 1, moving on to 2 earns 2 for ever: the gain is 2 everywhere,
    # but the first greedy policies stay.
    model = Model.from_table(
        [[0, 0, 1, 1.0, 0.0], [1, 0, 1, 1.0, 1.0], [1, 1, 2, 1.0, 0.0], [2, 0, 2, 1.0, 2.0]]
    )
    with pytest.raises(ValueError, match="not settled after max_iter = 2 sweeps") as refused:
        solve_average_reward(model, theta=1e-10, max_iter=2)
    assert str(refused.value).endswith("or, where the gain is one, raise max_iter")
    solved = solve_average_reward(model, theta=1e-10, max_iter=100)
    assert (solved.converged, solved.gain, solved.actions.tolist()) == (True, 2.0, [0, 1, 0])


def test_several_classes_of_one_gain_are_not_refused():
    # The loop 1 <-> 2 keeps the changes from settling, but every class earns 1.5.
    solved = solve_average_reward(
        one_action_each([0, 2, 1, 3], [1.5, 1.0, 2.0, 1.5]), theta=1e-10, max_iter=1000
    )
    assert (solved.converged, solved.gain) == (False, 1.5)


def test_a_periodic_chain_is_not_converged_but_not_refused():
    # The one class 0 -> 1 -> 0 earns 1 every other step: the changes alternate.
    solved = solve_average_reward(one_action_each([1, 0], [1.0, 0.0]), theta=1e-10, max_iter=50)
    assert (solved.converged, solved.n_iter, solved.span) == (False, 50, 1.0)
    assert solved.gain == 0.5


PATH_MODELS = {
    "forest": (models.forest, 0),
    "random, repeated next states": (
        lambda: models.random_model(n_states=6, n_actions=3, rows_per_action=(1, 8), seed=2),
        3,
    ),
    "grid without slip": (lambda: models.gridworld(side=3, slip=0.0), 0),
    "labels not positions": (lambda: models.gamblers_problem(goal=10), 5),
}


def drawn_path(model, actions, start_state, n_steps, seed):
    """The walk from the generator's raw outputs: one uniform number a step, the
    first of the action's rows whose running sum of probabilities reaches it."""
    stream, rows = RawStream(seed), model.table.tolist()
    state, states, rewards = start_state, [start_state], []
    for _ in range(n_steps):
        reward, state = sample_transition(stream, rows, model.index[state][actions[state]])
        states.append(state)
        rewards.append(reward)
    return states, rewards


@pytest.mark.parametrize("seed", [0, 2**32 - 1])
@pytest.mark.parametrize("make_model, start_state", PATH_MODELS.values(), ids=PATH_MODELS)
def test_a_path_is_the_walk_drawn_from_the_seed(make_model, start_state, seed):
    model = make_model()
    actions = some_actions(model, seed % 7)
    path = simulate(model, actions, start_state=start_state, n_steps=2000, seed=seed)
    states, rewards = drawn_path(model, actions, start_state, 2000, seed)

    assert path.states.tolist() == states
    assert path.rewards.tolist() == rewards
    assert path.actions.tolist() == actions[path.states[:-1]].tolist()
    assert path.labels.tolist() == model.labels_of(actions)[path.states[:-1]].tolist()
    assert (path.states.dtype, path.actions.dtype, path.labels.dtype) == (np.int64,) * 3


@pytest.mark.parametrize("make_model, start_state", PATH_MODELS.values(), ids=PATH_MODELS)
def test_every_step_is_a_row_of_the_action_taken(make_model, start_state):
    model = make_model()
    actions = some_actions(model, 1)
    path = simulate(model, actions, start_state=start_state, n_steps=5000, seed=11)
    steps = set(
        zip(path.states[:-1].tolist(), path.states[1:].tolist(), path.rewards.tolist(), strict=True)
    )
    possible = {
        (state, int(next_state), reward)
        for state, position in enumerate(actions)
        for _, _, next_state, probability, reward in model.table[
            slice(*model.index[state][position]), :5
        ].tolist()
        if probability > 0
    }
    assert steps <= possible


def test_the_same_seed_gives_the_same_path_and_another_seed_another():
    model = models.random_model(n_states=50, n_actions=2, seed=5)
    actions = some_actions(model, 2)

    def path(seed):
        return simulate(model, actions, start_state=7, n_steps=1000, seed=seed)

    first, again, other = path(42), path(42), path(43)
    assert first.states.tolist() == again.states.tolist()
    assert first.rewards.tobytes() == again.rewards.tobytes()
    assert first.states.tolist() != other.states.tolist()


def test_a_long_paths_state_frequencies_approach_the_stationary_distribution():
    model = models.random_model(n_states=20, n_actions=3, seed=6)
    actions = some_actions(model, 3)
    path = simulate(model, actions, start_state=0, n_steps=1_000_000, seed=9)
    distribution = stationary_distribution(model, actions)
    frequencies = np.bincount(path.states[1:], minlength=model.n_states) / 1_000_000
    np.testing.assert_allclose(frequencies, distribution, rtol=0, atol=5e-3)
    gain = distribution @ policy_chain(model, actions).rewards
    assert path.rewards.mean() == pytest.approx(gain, abs=1e-2)


def test_no_steps_is_just_the_start():
    path = simulate(models.forest(), [0, 0, 0], start_state=2, n_steps=0, seed=1)
    assert path.states.tolist() == [2]
    assert path.actions.shape == path.labels.shape == path.rewards.shape == (0,)
    assert repr(path) == "SamplePath(0 steps from state 2)"
