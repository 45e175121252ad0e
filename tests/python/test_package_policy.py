"""The action values, greedy policies and policy values of zelvane_core are the
module's own arithmetic: the plain loops over the rows below give the same bits,
NaN, infinities and signed zeros of the values included."""

import math

import _zelvane_core as zc
import numpy as np
import pytest
from exact import exact
from hypothesis import given, settings
from hypothesis import strategies as st
from machine import MACHINE
from random_models import random_model
from reference_backup import SPECIAL_VALUES, backup
from reference_distances import selected_by_norm_code
from zelvane_core import Model, action_values, evaluate_policy, greedy, solve


def evaluate_in_place(table, index, policy, gamma, theta, v_init, max_iter, norm):
    """In-place sweeps over the policy's actions, each state keeping its one action's
    value when greater than -inf, as a best action, and the planners' stopping test."""
    distance = selected_by_norm_code(norm)
    values, labels = list(v_init), [0] * len(index)
    sweeps = 0
    while True:
        sweeps += 1
        before = list(values)
        for state, position in enumerate(policy):
            bounds = index[state][position]
            q = backup(table, bounds, values, gamma)
            if q > -math.inf:
                values[state], labels[state] = q, int(table[bounds[0], 1])
            else:
                values[state], labels[state] = -math.inf, 0
        if sweeps >= max_iter or theta > distance(values, before):
            return {"value": values, "policy_idx": labels, "n_iter": sweeps}


def random_case(seed, specials=0.0):
    """A random model and values; with specials, that share of the values replaced by
    NaN, infinities, signed zeros and extremes."""
    rng = np.random.default_rng(seed)
    table, _ = random_model(rng, 7, (1, 4), (1, 4))
    values = rng.normal(scale=10.0, size=7)
    chosen = rng.random(values.size) < specials
    values[chosen] = rng.choice(SPECIAL_VALUES, size=chosen.sum())
    return Model.from_table(table), values.tolist()


def machine_case():
    model = Model.from_table(MACHINE)
    return model, solve(model, gamma=0.9, theta=1e-8, max_iter=1000).values.tolist()


CASES = {
    "machine": machine_case,
    "random": lambda: random_case(1),
    "special floats": lambda: random_case(3, specials=0.3),
}


@pytest.mark.parametrize("gamma", [0.9, 0.0, -0.0, 1.0])
@pytest.mark.parametrize("make_case", CASES.values(), ids=CASES.keys())
def test_action_values_are_the_backups_of_each_action(make_case, gamma):
    model, values = make_case()
    q = action_values(model, values, gamma=gamma)
    for state, actions in enumerate(model.index):
        expected = [backup(model.table, bounds, values, gamma) for bounds in actions]
        assert exact(q[state, : len(actions)].tolist()) == exact(expected)


@settings(deadline=None)
@given(values=st.lists(st.floats(), min_size=2, max_size=2), gamma=st.floats(0.0, 1.0))
def test_action_values_and_greedy_of_any_values(values, gamma):
    model = Model.from_table(MACHINE)
    q = action_values(model, values, gamma=gamma)
    expected = [
        [backup(MACHINE, bounds, values, gamma) for bounds in actions] for actions in model.index
    ]
    assert exact([q[0].tolist(), q[1, :1].tolist()]) == exact(expected)
    best = [
        max(range(len(row)), key=lambda a, row=row: (row[a] > -math.inf, row[a], -a))
        if any(v > -math.inf for v in row)
        else 0
        for row in expected
    ]
    assert greedy(model, values, gamma=gamma).tolist() == best


def test_greedy_of_the_optimal_values_is_the_solvers_policy():
    model, _ = random_case(4)
    solved = solve(model, gamma=0.9, theta=1e-12, max_iter=10_000)
    assert greedy(model, solved.values, gamma=0.9).tolist() == solved.actions.tolist()
    q = action_values(model, solved.values, gamma=0.9)
    assert np.abs(np.nanmax(q, axis=1) - solved.values).max() < 1e-9


POLICY_RUNS = {
    "sup, to theta": {"theta": 1e-10, "max_iter": 10_000, "norm": "sup"},
    "relative, to theta": {"theta": 1e-6, "max_iter": 10_000, "norm": "relative"},
    "Euclidean, to theta": {"theta": 1e-8, "max_iter": 10_000, "norm": "euclidean"},
    "capped": {"theta": 1e-10, "max_iter": 7, "norm": "sup"},
    "one sweep": {"theta": 1e-10, "max_iter": 1, "norm": "sup"},
    "theta 0": {"theta": 0.0, "max_iter": 50, "norm": "sup"},
}
NORM_CODES = {"relative": 0, "sup": 1, "euclidean": 2}


@pytest.mark.parametrize("run", POLICY_RUNS.values(), ids=POLICY_RUNS.keys())
@pytest.mark.parametrize(
    "make_case", [machine_case, lambda: random_case(1)], ids=["machine", "random"]
)
def test_evaluate_policy_is_in_place_sweeps_of_the_policy(make_case, run):
    model, v_init = make_case()
    policy = [state % len(actions) for state, actions in enumerate(model.index)]
    expected = evaluate_in_place(
        model.table,
        model.index,
        policy,
        0.9,
        run["theta"],
        v_init,
        run["max_iter"],
        NORM_CODES[run["norm"]],
    )
    result = evaluate_policy(model, policy, gamma=0.9, v_init=v_init, **run)
    assert exact(result.values.tolist()) == exact(expected["value"])
    assert result.labels.tolist() == expected["policy_idx"]
    assert result.n_iter == expected["n_iter"]


@pytest.mark.parametrize(
    "make_case", [machine_case, lambda: random_case(6)], ids=["machine", "random"]
)
def test_one_iteration_of_pi_cpp_is_a_greedy_sweep_after_one_evaluation_sweep(make_case):
    model, v_init = make_case()
    policy = [state % len(actions) for state, actions in enumerate(model.index)]
    evaluated = evaluate_policy(model, policy, gamma=0.9, theta=1e-8, v_init=v_init, max_iter=1)
    improved = zc.vigs_cpp(
        model.table, model.index, model.n_states, 0.9, 1e-8, evaluated.values.tolist(), 1, 1
    )
    pi = zc.pi_cpp(model.table, model.index, model.n_states, 0.9, 1e-8, v_init, policy, 1, 1)
    assert exact(pi) == exact(improved)


def test_positions_of_the_solvers_labels_evaluate_to_their_values():
    labels = [10, -3, 7]
    table, _ = random_model(np.random.default_rng(5), 9, 3, (1, 4), labels=labels)
    model = Model.from_table(table)
    solved = solve(model, gamma=0.8, theta=1e-12, max_iter=10_000)
    positions = model.positions_of(solved.labels)
    assert [labels[p] for p in positions] == solved.labels.tolist()
    assert positions.tolist() == solved.actions.tolist()
    evaluated = evaluate_policy(model, positions, gamma=0.8, theta=1e-12, max_iter=10_000)
    assert evaluated.labels.tolist() == solved.labels.tolist()
    assert np.abs(evaluated.values - solved.values).max() < 1e-9
