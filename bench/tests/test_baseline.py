"""The sparse-matrix baseline beside the module's planners, which the core's tests hold
bit for bit to the plain reference loops: the same values up to rounding (the
baseline adds up an action's rewards and its next states' values apart), the same
first best actions and the same number of sweeps."""

import _zelvane_core as zc
import numpy as np
import pytest
from baseline import SparseModel

GAMMA = 0.9
SUP_NORM = 1
BASELINES = [pytest.param("CSR", id="csr"), pytest.param("compiled max", id="compiled-max")]


def random_table(rng, n_states):
    """1 to 4 actions a state, labelled by their position, of 1 to 4 successors; the
    first state's two actions have the same rows, so that its best value is a tie."""
    rows = []
    for state in range(n_states):
        successors = None
        for action in range(2 if state == 0 else rng.integers(1, 5)):
            if state > 0 or successors is None:
                successors = rng.choice(n_states, size=rng.integers(1, 5), replace=False)
                weights = rng.uniform(0.1, 1.0, size=successors.size)
                rewards = rng.normal(size=successors.size)
            for next_state, weight, reward in zip(successors, weights, rewards, strict=True):
                rows.append((state, action, next_state, weight / weights.sum(), reward))
    return np.array(rows)


@pytest.fixture(scope="module")
def model():
    table = random_table(np.random.default_rng(5), 40)
    index = zc.build_transition_index(table)
    return table, index, SparseModel(table, index, GAMMA)


def baseline(sparse_model, name):
    if name not in sparse_model.baselines:
        pytest.skip("numba is not installed")
    return sparse_model.baselines[name]


def positions(sparse_model, actions):
    """Global actions as positions within their states, which are their labels here."""
    return (actions - sparse_model.state_starts).tolist()


def module_vi(model, values, theta, max_iter):
    """vi_cpp from values."""
    table, index, sparse_model = model
    return zc.vi_cpp(
        table, index, sparse_model.states, GAMMA, theta, list(values), max_iter, SUP_NORM
    )


@pytest.mark.parametrize("name", BASELINES)
def test_a_sweep_finds_the_module_s_values_and_first_best_actions(model, name):
    sparse_model = model[2]
    values = np.random.default_rng(8).normal(size=sparse_model.states)
    sweep, policy = baseline(sparse_model, name)
    best, found = sweep(values)
    module = module_vi(model, values, -1.0, 1)
    np.testing.assert_allclose(best, module["value"], rtol=1e-13)
    assert positions(sparse_model, policy(found, best)) == module["policy_idx"]
    assert module["policy_idx"][0] == 0


@pytest.mark.parametrize("name", BASELINES)
def test_a_solve_stops_where_the_module_s_does(model, name):
    sparse_model = model[2]
    baseline(sparse_model, name)
    values, policy, sweeps = sparse_model.solve(name, 1e-9, 10_000)
    module = module_vi(model, np.zeros(sparse_model.states), 1e-9, 10_000)
    np.testing.assert_allclose(values, module["value"], rtol=1e-12)
    assert positions(sparse_model, policy) == module["policy_idx"]
    assert sweeps == module["n_iter"]


def test_exact_policy_iteration_reaches_the_optimal_values(model):
    sparse_model = model[2]
    values, iterations = sparse_model.exact_policy_iteration(1e-12, 100, seconds=60.0)
    optimal = module_vi(model, np.zeros(sparse_model.states), 1e-13, 10_000)
    np.testing.assert_allclose(values, optimal["value"], rtol=1e-10)
    assert 1 < iterations < 100


def test_exact_policy_iteration_gives_up_when_its_time_is_out(model):
    assert model[2].exact_policy_iteration(1e-12, 100, seconds=-1.0) == (None, 1)
