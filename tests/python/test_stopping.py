"""What theta promises, as the README states it: on random discounted models, the
values a planner returns on stopping lie within the bound of its distance, and the
sup distance stops by the sweep that the first sweep's change predicts."""

import math

import _zelvane_core as zc
import numpy as np
import pytest

RELATIVE_SUP, SUP, EUCLIDEAN = 0, 1, 2
MAX_ITER = 1_000_000
# Rounding in sums of a few terms of values below 2000.
SLACK = 1e-10


def random_model(rng):
    """A table of 1 to 30 states, each with 1 to 4 actions of 1 to 4 rows, rewards in
    [-10, 10], and the index."""
    rows, index = [], []
    n_states = int(rng.integers(1, 31))
    for state in range(n_states):
        ranges = []
        for label in range(int(rng.integers(1, 5))):
            first = len(rows)
            weights = rng.uniform(0.05, 1.0, int(rng.integers(1, 5)))
            for weight in weights:
                next_state = rng.integers(0, n_states)
                rows.append(
                    [state, label, next_state, weight / weights.sum(), rng.uniform(-10, 10)]
                )
            ranges.append((first, len(rows)))
        index.append(ranges)
    return np.array(rows), index


def optimal_values(table, index, gamma):
    """The fixed point, solved exactly for the policy a long run settles on."""
    n_states = len(index)
    labels = zc.vi_cpp(table, index, n_states, gamma, 0.0, [0.0] * n_states, 5000, SUP)[
        "policy_idx"
    ]
    transitions, rewards = np.zeros((n_states, n_states)), np.zeros(n_states)
    for state, label in enumerate(labels):
        first, end = index[state][label]
        for _, _, next_state, probability, reward in table[first:end]:
            transitions[state, int(next_state)] += probability
            rewards[state] += probability * reward
    return np.linalg.solve(np.eye(n_states) - gamma * transitions, rewards)


def models(gamma, count=15):
    rng = np.random.default_rng(int(gamma * 1000))
    for _ in range(count):
        table, index = random_model(rng)
        yield table, index, len(index), optimal_values(table, index, gamma)


@pytest.mark.parametrize("gamma", [0.5, 0.9, 0.99])
@pytest.mark.parametrize("theta", [1e-3, 1e-7])
@pytest.mark.parametrize("solver", [zc.vi_cpp, zc.vigs_cpp], ids=["jacobi", "gauss_seidel"])
def test_values_lie_within_the_bound_of_their_distance(solver, theta, gamma):
    for table, index, n_states, exact in models(gamma):
        for norm in (SUP, EUCLIDEAN, RELATIVE_SUP):
            result = solver(table, index, n_states, gamma, theta, [0.0] * n_states, MAX_ITER, norm)
            assert result["n_iter"] < MAX_ITER
            values = np.array(result["value"])
            error = np.max(np.abs(values - exact))
            # Relative to the values before the last sweep, whose largest size is below
            # max|values| / (1 - theta).
            scale = np.max(np.abs(values)) / (1 - theta) if norm == RELATIVE_SUP else 1.0
            assert error <= theta * scale * gamma / (1 - gamma) + SLACK, (norm, n_states)


@pytest.mark.parametrize("gamma", [0.5, 0.9, 0.99])
@pytest.mark.parametrize("solver", [zc.vi_cpp, zc.vigs_cpp], ids=["jacobi", "gauss_seidel"])
def test_sup_distance_stops_by_the_predicted_sweep(solver, gamma):
    theta = 1e-8
    for table, index, n_states, _ in models(gamma):
        v_init = [0.0] * n_states
        first_sweep = solver(table, index, n_states, gamma, theta, v_init, 1, SUP)["value"]
        first_change = zc.sup_norm(first_sweep, v_init)
        result = solver(table, index, n_states, gamma, theta, v_init, MAX_ITER, SUP)
        if first_change < theta:
            assert result["n_iter"] == 1
        else:
            predicted = math.ceil(1 + math.log(theta / first_change) / math.log(gamma))
            assert result["n_iter"] <= predicted
