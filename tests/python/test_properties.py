"""Properties of the nine functions over random valid models and arguments.

Repeated calls, and calls on the same cells in any memory layout, give the same
bits; the three planners reach the same fixed point on discounted models; the
distances follow their rules for NaN and infinities exactly."""

import math
from dataclasses import dataclass

import _zelvane_core as zc
import numpy as np
import pytest
from exact import exact
from hypothesis import given, settings
from hypothesis import strategies as st
from layouts import LAYOUTS
from reference_distances import euclidean_distance, relative_sup_distance, sup_distance

# The sanitizer build runs these too, several times slower.
NO_DEADLINE = settings(deadline=None)

INT32 = st.integers(-(2**31), 2**31 - 1)
ANY_FLOAT = st.floats(width=64)
MODERATE = st.floats(-10.0, 10.0)


@dataclass
class Model:
    table: np.ndarray
    index: list
    action_counts: list

    @property
    def n_states(self):
        return len(self.index)


@st.composite
def models(draw, numbers=ANY_FLOAT, max_states=5):
    """A model whose index names valid rows and whose next states name valid
    states; labels are any int32 values, possibly with a fraction, and the cells
    after column 4 are junk."""
    n_states = draw(st.integers(1, max_states))
    extra_columns = draw(st.integers(0, 2))
    rows, index = [], []
    for state in range(n_states):
        ranges = []
        for _ in range(draw(st.integers(1, 3))):
            label = draw(INT32) + draw(st.sampled_from([0.0, 0.25, 0.9]))
            weights = draw(st.lists(st.floats(0.05, 1.0), min_size=1, max_size=3))
            first = len(rows)
            for weight in weights:
                next_state = draw(st.integers(0, n_states - 1)) + draw(st.sampled_from([0.0, 0.5]))
                junk = draw(st.lists(ANY_FLOAT, min_size=extra_columns, max_size=extra_columns))
                probability = weight / sum(weights)
                rows.append([state, label, next_state, probability, draw(numbers), *junk])
            ranges.append((first, len(rows)))
        index.append(ranges)
    return Model(np.array(rows), index, [len(ranges) for ranges in index])


def check_same_bits_everywhere(function, table, *args):
    expected = exact(function(table, *args))
    assert exact(function(table, *args)) == expected, "a repeated call differs"
    for name, layout in LAYOUTS.items():
        assert exact(function(layout(table), *args)) == expected, name


def check_model_call_everywhere(function, model, *args):
    """check_same_bits_everywhere for a call on the model's table, index and states."""
    check_same_bits_everywhere(function, model.table, model.index, model.n_states, *args)


def values_for(n_states, numbers=ANY_FLOAT):
    return st.lists(numbers, min_size=n_states, max_size=n_states)


@NO_DEADLINE
@given(models())
def test_build_transition_index_is_the_same_in_every_layout(model):
    check_same_bits_everywhere(zc.build_transition_index, model.table)


@NO_DEADLINE
@given(models(), st.data())
def test_planners_give_the_same_bits_again_and_in_every_layout(model, data):
    gamma, theta = data.draw(ANY_FLOAT), data.draw(ANY_FLOAT)
    v_init = data.draw(values_for(model.n_states))
    max_iter, norm = data.draw(st.integers(-1, 30)), data.draw(st.integers(-1, 2))
    policy_init = [data.draw(st.integers(0, count - 1)) for count in model.action_counts]
    for solver in (zc.vi_cpp, zc.vigs_cpp):
        check_model_call_everywhere(solver, model, gamma, theta, v_init, max_iter, norm)
    check_model_call_everywhere(zc.pi_cpp, model, gamma, theta, v_init, policy_init, max_iter, norm)


@NO_DEADLINE
@given(models(), st.data())
def test_learners_give_the_same_bits_again_and_in_every_layout(model, data):
    gamma, epsilon_min, alpha = (data.draw(ANY_FLOAT) for _ in range(3))
    start_state = data.draw(st.integers(0, model.n_states - 1))
    n_steps = data.draw(st.integers(-2, 300))
    seed = data.draw(st.integers(0, 2**32 - 1))
    for learner in (zc.qlearning_cpp, zc.sarsa_cpp):
        check_model_call_everywhere(
            learner, model, gamma, epsilon_min, alpha, start_state, n_steps, seed
        )


def bellman_residual(model, gamma, values):
    """max over states of |max over actions of the backup - value|."""
    table = model.table
    residual = 0.0
    for state, ranges in enumerate(model.index):
        best = max(
            sum(
                (gamma * values[int(table[row, 2])] + table[row, 4]) * table[row, 3]
                for row in range(first, end)
            )
            for first, end in ranges
        )
        residual = max(residual, abs(best - values[state]))
    return residual


@NO_DEADLINE
@given(models(numbers=MODERATE), st.data())
def test_planners_reach_the_same_fixed_point_on_discounted_models(model, data):
    gamma = data.draw(st.floats(0.0, 0.9))
    v_init = data.draw(values_for(model.n_states, MODERATE))
    policy_init = [data.draw(st.integers(0, count - 1)) for count in model.action_counts]
    args = (model.table, model.index, model.n_states, gamma, 1e-10)
    by_jacobi = zc.vi_cpp(*args, v_init, 100_000, 1)["value"]
    by_gauss_seidel = zc.vigs_cpp(*args, v_init, 100_000, 1)["value"]
    by_policy_iteration = zc.pi_cpp(*args, v_init, policy_init, 100_000, 1)["value"]

    assert bellman_residual(model, gamma, by_jacobi) < 1e-8
    np.testing.assert_allclose(by_gauss_seidel, by_jacobi, rtol=0, atol=1e-7)
    np.testing.assert_allclose(by_policy_iteration, by_jacobi, rtol=0, atol=1e-7)


DISTANCES = [
    (zc.sup_norm, sup_distance),
    (zc.relative_sup_norm, relative_sup_distance),
    (zc.euclidean_norm, euclidean_distance),
]

SPECIAL_OR_ANY = st.one_of(
    st.sampled_from([0.0, -0.0, 1.0, math.inf, -math.inf, math.nan]), ANY_FLOAT
)


@NO_DEADLINE
@given(st.data())
@pytest.mark.parametrize("module_distance, rule", DISTANCES, ids=lambda f: f.__name__)
def test_distances_follow_their_rules_bit_for_bit(module_distance, rule, data):
    """Over the first len(y) entries: a strict greater-than keeps NaN terms out of
    the sup distances, the relative one charges 1000.0 against a zero reference,
    and the Euclidean sum adds one term at a time."""
    y = data.draw(st.lists(SPECIAL_OR_ANY, max_size=8))
    x = data.draw(st.lists(SPECIAL_OR_ANY, min_size=len(y), max_size=len(y) + 3))
    assert exact(module_distance(x, y)) == exact(rule(x, y))
