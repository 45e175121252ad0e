"""policy_chain and stationary_distribution against the chain built here by a plain
loop over the policy's rows, and distributions found by dense linear algebra."""

import re
import sys

import numpy as np
import pytest
from exact import exact
from machine import MACHINE
from zelvane_core import (
    Model,
    action_values,
    evaluate_policy,
    models,
    policy_chain,
    solve,
    stationary_distribution,
)


def dense_chain(model, actions):
    """P[s, t] and r[s] over the rows of each state's action, in row order from 0.0."""
    transitions = np.zeros((model.n_states, model.n_states))
    rewards = np.zeros(model.n_states)
    for state, position in enumerate(actions):
        first, end = model.index[state][position]
        for _, _, next_state, probability, reward in model.table[first:end, :5].tolist():
            transitions[state, int(next_state)] += probability
            rewards[state] += reward * probability
    return transitions, rewards


def some_actions(model, seed):
    rng = np.random.default_rng(seed)
    return np.array([rng.integers(0, count) for count in model.n_actions])


# Random models name some next states twice in one action; the corners of a grid are
# reached by two of a move's rows; without slip, the sideways rows have probability 0.
CHAINS = {
    "machine": lambda: Model.from_table(MACHINE),
    "random, repeated next states": lambda: models.random_model(
        n_states=6, n_actions=3, rows_per_action=(1, 8), seed=2
    ),
    "grid with slip": lambda: models.gridworld(side=3),
    "grid without slip": lambda: models.gridworld(side=3, slip=0.0),
    "car rental": lambda: models.car_rental(max_cars=3, max_move=2),
}


@pytest.mark.parametrize("make_model", CHAINS.values(), ids=CHAINS.keys())
def test_chain_is_the_plain_loops_sums(make_model):
    model = make_model()
    actions = some_actions(model, 1)
    chain = policy_chain(model, actions)
    transitions, rewards = dense_chain(model, actions)

    assert chain.matrix.format == "csr"
    assert chain.matrix.shape == transitions.shape
    np.testing.assert_array_equal(chain.matrix.toarray(), transitions)
    assert chain.matrix.nnz == np.count_nonzero(transitions)  # no stored zeros
    np.testing.assert_allclose(chain.matrix.sum(axis=1), 1.0, rtol=0, atol=1e-12)
    np.testing.assert_array_equal(chain.rewards, rewards)
    by_action_values = action_values(model, np.zeros(model.n_states), gamma=0.0)
    expected = by_action_values[np.arange(model.n_states), actions]
    assert exact(chain.rewards.tolist()) == exact(expected.tolist())


def dense_stationary(transitions):
    """pi with pi P = pi and sum 1, by least squares over both conditions."""
    n = len(transitions)
    system = np.vstack([transitions.T - np.eye(n), np.ones(n)])
    return np.linalg.lstsq(system, np.r_[np.zeros(n), 1.0], rcond=None)[0]


def cycle_with_a_way_in():
    """0 -> 1 -> 2 -> 3 -> 1: a chain of period 3, and a transient state."""
    return Model.from_table(
        [[0, 0, 1, 1.0, 0.0], [1, 0, 2, 1.0, 0.0], [2, 0, 3, 1.0, 0.0], [3, 0, 1, 1.0, 0.0]]
    )


@pytest.mark.parametrize(
    "model, actions, known",
    [
        (models.forest(), [0, 0, 0], [0.1, 0.9 * 0.1, 0.9 * 0.9]),
        (cycle_with_a_way_in(), [0] * 4, [0.0, 1 / 3, 1 / 3, 1 / 3]),
        (models.random_model(n_states=40, n_actions=2, seed=8), [1] * 40, None),
        (Model.from_table(MACHINE), [1, 0], [1.0, 0.0]),
    ],
    ids=["forest that waits", "periodic", "random", "machine never breaks"],
)
def test_stationary_distribution_is_kept_by_the_chain(model, actions, known):
    transitions, _ = dense_chain(model, actions)
    distribution = stationary_distribution(model, actions)

    assert np.all(distribution >= 0.0)
    assert distribution.sum() == pytest.approx(1.0, abs=1e-14)
    np.testing.assert_allclose(distribution @ transitions, distribution, rtol=0, atol=1e-14)
    np.testing.assert_allclose(distribution, dense_stationary(transitions), rtol=0, atol=1e-12)
    if known is not None:
        np.testing.assert_allclose(distribution, known, rtol=0, atol=1e-15)


def test_an_optimal_walk_on_a_grid_ends_at_its_goal():
    grid = models.gridworld(side=4)
    best = solve(grid, gamma=0.95, theta=1e-10, max_iter=10_000)
    assert stationary_distribution(grid, best.actions).tolist() == [0.0] * 15 + [1.0]


def loops(*cycles):
    """A model of one action per state whose walk goes round each cycle of states."""
    rows = [
        [state, 0, cycle[(place + 1) % len(cycle)], 1.0, 0.0]
        for cycle in cycles
        for place, state in enumerate(cycle)
    ]
    return Model.from_table(sorted(rows))


@pytest.mark.parametrize(
    "model, actions, classes",
    [
        (models.gamblers_problem(), None, "2 recurrent classes, {0}, {100}"),
        (loops([0, 1, 2, 3, 4, 5], [6]), [0] * 7, "2 recurrent classes, {0, 1, 2, 3, 4, ...}, {6}"),
        (
            loops(*[[s] for s in range(7)]),
            [0] * 7,
            "7 recurrent classes, {0}, {1}, {2}, {3}, {4}, ...",
        ),
    ],
    ids=["gambler ends twice", "long class", "many classes"],
)
def test_a_chain_of_several_recurrent_classes_is_refused_naming_them(model, actions, classes):
    if actions is None:
        actions = solve(model, gamma=1.0, theta=1e-12, max_iter=10_000).actions
    with pytest.raises(ValueError, match=re.escape(f"actions make a chain of {classes}: each has")):
        stationary_distribution(model, actions)


CALLS = {
    "policy_chain": lambda model, actions: policy_chain(model, actions),
    "stationary_distribution": lambda model, actions: stationary_distribution(model, actions),
    "evaluate_policy(method='solve')": lambda model, actions: evaluate_policy(
        model, actions, gamma=0.9, method="solve"
    ),
}


@pytest.mark.parametrize("call", CALLS.values(), ids=CALLS.keys())
def test_wrong_actions_and_models_are_refused_naming_them(call):
    machine = Model.from_table(MACHINE)
    with pytest.raises(ValueError, match=r"actions\[1\] = 1 is not an action position of state 1"):
        call(machine, [0, 1])
    with pytest.raises(ValueError, match="actions must be 2 action positions, one per state"):
        call(machine, [0])
    with pytest.raises(TypeError, match=r"model must be a zelvane_core\.Model"):
        call(MACHINE, [0, 0])


@pytest.mark.parametrize("name, call", CALLS.items(), ids=CALLS.keys())
def test_without_scipy_the_message_says_what_needs_it(monkeypatch, name, call):
    for module in ("scipy", "scipy.sparse", "scipy.sparse.csgraph", "scipy.sparse.linalg"):
        monkeypatch.setitem(sys.modules, module, None)
    with pytest.raises(
        ModuleNotFoundError, match=rf"^{re.escape(name)} needs scipy, which is not installed"
    ):
        call(Model.from_table(MACHINE), [0, 0])
