"""The action values and policy values of examples/policy_tools.py are the module's
own arithmetic: the plain loops over the rows below give the same bits, NaN,
infinities and signed zeros included."""

import math

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import _zelvane_core as zc
from exact import exact
from machine import MACHINE
from policy_tools import action_values, evaluate_policy, positions_of
from random_models import random_model
from reference_distances import selected_by_norm_code

SPECIAL_FLOATS = [math.nan, math.inf, -math.inf, -0.0, 0.0, 5e-324, 1.7976931348623157e308]


def backup(table, bounds, values, gamma):
    """One action's value, every operation in the order the planners' contract gives."""
    first, end = bounds
    q = 0.0
    for row in range(first, end):
        next_state = int(table[row, 2])  # truncated toward zero, as the solvers read it
        probability, reward = float(table[row, 3]), float(table[row, 4])
        q = q + (gamma * values[next_state] + reward) * probability
    return q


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


def random_case(seed, rough=False, specials=0.0):
    """A random model and values; with specials, that share of its probabilities,
    rewards and values replaced by NaN, infinities, signed zeros and extremes."""
    rng = np.random.default_rng(seed)
    table, index = random_model(rng, 7, (1, 4), (1, 4), rough=rough)
    values = rng.normal(scale=10.0, size=7)
    if specials:
        for cells in (table[:, 3], table[:, 4], values):
            chosen = rng.random(cells.size) < specials
            cells[chosen] = rng.choice(SPECIAL_FLOATS, size=chosen.sum())
    return table, index, values.tolist()


def machine_case():
    index = zc.build_transition_index(MACHINE)
    solved = zc.vi_cpp(MACHINE, index, 2, 0.9, 1e-8, [0.0, 0.0], 1000, 1)
    return MACHINE, index, solved["value"]


def hand_case():
    """Ranges as the module takes them but build_transition_index never makes: a state
    without actions, an empty range, ranges out of table order that share rows, and
    next states with fractions."""
    table = np.array([
        [0, 3, 1.9, 0.5, 1.0],
        [0, 3, 0.0, 0.5, -1.0],
        [1, 7, 2.5, 1.0, 0.25],
    ])
    index = [[(1, 3), (0, 2), (2, 2)], [], [(0, 1)]]
    return table, index, [1.5, -2.0, 4.0]


CASES = {
    "machine": machine_case,
    "random": lambda: random_case(1),
    "rough": lambda: random_case(2, rough=True),
    "special floats": lambda: random_case(3, specials=0.2),
    "hand-made index": hand_case,
}


@pytest.mark.parametrize("gamma", [0.9, 0.0, -0.0, 1.0, math.nan])
@pytest.mark.parametrize("make_case", CASES.values(), ids=CASES.keys())
def test_action_values_are_the_backups_of_each_range(make_case, gamma):
    table, index, values = make_case()
    expected = [[backup(table, bounds, values, gamma) for bounds in actions] for actions in index]
    assert exact(action_values(table, index, values, gamma)) == exact(expected)


@settings(deadline=None)
@given(
    rows=st.lists(
        st.tuples(st.integers(0, 2), st.floats(), st.floats()), min_size=1, max_size=6),
    values=st.lists(st.floats(), min_size=3, max_size=3),
    gamma=st.floats(),
)
def test_action_values_of_any_floats(rows, values, gamma):
    table = np.array([[0, 0, next_state, probability, reward]
                      for next_state, probability, reward in rows])
    index = [[(0, len(rows)), (len(rows) // 2, len(rows))], [(0, 1)], []]
    expected = [[backup(table, bounds, values, gamma) for bounds in actions] for actions in index]
    assert exact(action_values(table, index, values, gamma)) == exact(expected)


def test_action_values_of_the_optimal_values_pick_the_solvers_policy():
    table, index, values = random_case(4)
    solved = zc.vi_cpp(table, index, 7, 0.9, 1e-12, [0.0] * 7, 10_000, 1)
    q = action_values(table, index, solved["value"], 0.9)
    best = [int(np.argmax(row)) for row in q]
    assert [int(table[index[s][a][0], 1]) for s, a in enumerate(best)] == solved["policy_idx"]
    assert np.abs(np.subtract([max(row) for row in q], solved["value"])).max() < 1e-9


POLICY_RUNS = {
    "sup, to theta": dict(theta=1e-10, max_iter=10_000, norm=1),
    "relative, to theta": dict(theta=1e-6, max_iter=10_000, norm=0),
    "Euclidean, to theta": dict(theta=1e-8, max_iter=10_000, norm=2),
    "capped": dict(theta=1e-10, max_iter=7, norm=1),
    "one sweep": dict(theta=1e-10, max_iter=0, norm=1),
    "theta 0": dict(theta=0.0, max_iter=50, norm=1),
}


@pytest.mark.parametrize("run", POLICY_RUNS.values(), ids=POLICY_RUNS.keys())
@pytest.mark.parametrize("make_case", CASES.values(), ids=CASES.keys())
def test_evaluate_policy_is_in_place_sweeps_of_the_policy(make_case, run):
    table, index, v_init = make_case()
    # A policy cannot leave a state without actions: here it gets an empty range.
    index = [actions or [(0, 0)] for actions in index]
    policy = [state % len(actions) for state, actions in enumerate(index)]
    expected = evaluate_in_place(table, index, policy, 0.9, v_init=v_init, **run)
    result = evaluate_policy(table, index, policy, 0.9, v_init=v_init, **run)
    assert exact(result) == exact(expected)


def test_evaluate_policy_gives_minus_infinity_and_label_0_where_an_action_is_worth_nan():
    table = MACHINE.copy()
    table[3, 4] = math.nan  # the repair
    result = evaluate_policy(table, zc.build_transition_index(table), [1, 0], 0.9, 1e-8,
                             max_iter=3)
    serviced = 0.0
    for _ in range(3):
        serviced = (0.9 * serviced + 0.5) * 1.0
    assert exact(result) == exact({"value": [serviced, -math.inf], "policy_idx": [1, 0],
                                   "n_iter": 3})


@pytest.mark.parametrize("make_case", [machine_case, lambda: random_case(6)],
                         ids=["machine", "random"])
def test_one_iteration_of_pi_cpp_is_a_greedy_sweep_after_one_evaluation_sweep(make_case):
    table, index, v_init = make_case()
    n_states = len(index)
    policy = [state % len(actions) for state, actions in enumerate(index)]
    evaluated = evaluate_policy(table, index, policy, 0.9, 1e-8, v_init, max_iter=1)
    improved = zc.vigs_cpp(table, index, n_states, 0.9, 1e-8, evaluated["value"], 1, 1)
    pi = zc.pi_cpp(table, index, n_states, 0.9, 1e-8, v_init, policy, 1, 1)
    assert exact(pi) == exact(improved)


def test_positions_of_the_solvers_labels_evaluate_to_their_values():
    labels = [10, -3, 7]
    table, index = random_model(np.random.default_rng(5), 9, 3, (1, 4), labels=labels)
    solved = zc.vi_cpp(table, index, 9, 0.8, 1e-12, [0.0] * 9, 10_000, 1)
    positions = positions_of(table, index, solved["policy_idx"])
    assert [labels[p] for p in positions] == solved["policy_idx"]
    evaluated = evaluate_policy(table, index, positions, 0.8, 1e-12)
    assert evaluated["policy_idx"] == solved["policy_idx"]
    assert np.abs(np.subtract(evaluated["value"], solved["value"])).max() < 1e-9


def vi_cpp_error(table, index, values):
    with pytest.raises(ValueError) as refused:
        zc.vi_cpp(table, index, len(values), 0.9, 0.0, values, 1, 1)
    return str(refused.value)


@pytest.mark.parametrize(
    "table, index",
    [
        (MACHINE, [[(0, 2), (2, 3)], [(3, 5)]]),
        (MACHINE, [[(0, 2), (2, 3)], [(-1, 4)]]),
        (MACHINE[:, :4], [[(0, 2), (2, 3)], [(3, 4)]]),
        (np.vstack([MACHINE, [1, 2, 2, 1.0, 0.0]]), [[(0, 2), (2, 3)], [(3, 5)]]),
        (np.vstack([MACHINE, [1, 2, 2.5e9, 1.0, 0.0]]), [[(0, 2)], [(3, 5)]]),
    ],
    ids=["range past the table", "range before the table", "four columns",
         "next state just past the values", "next state past int32"],
)
def test_action_values_refuse_what_vi_cpp_refuses_with_its_message(table, index):
    # Next state 2 is where action_values' own call keeps its first pair state.
    values = [0.0, 0.0]
    with pytest.raises(ValueError) as refused:
        action_values(table, index, values, 0.9)
    assert str(refused.value) == vi_cpp_error(table, index, values)


def test_action_values_need_a_value_per_state_of_the_index():
    with pytest.raises(ValueError, match="values has 1 entries, but the index has 2 states"):
        action_values(MACHINE, zc.build_transition_index(MACHINE), [0.0], 0.9)


@pytest.mark.parametrize(
    "policy, message",
    [
        ([0], "policy has 1 entries, but the index has 2 states"),
        ([2, 0], r"policy\[0\] = 2 is not an action position of state 0, which has 2"),
        ([0, -1], r"policy\[1\] = -1 is not an action position of state 1, which has 1"),
    ],
    ids=["too short", "past the actions", "negative"],
)
def test_evaluate_policy_refuses_a_policy_that_is_not_positions(policy, message):
    with pytest.raises(ValueError, match=message):
        evaluate_policy(MACHINE, zc.build_transition_index(MACHINE), policy, 0.9, 1e-8)


def test_positions_of_refuses_a_label_the_state_lacks():
    with pytest.raises(ValueError, match=r"labels\[1\] = 0 is not an action label of state 1, "
                                         r"whose labels are \[2\]"):
        positions_of(MACHINE, zc.build_transition_index(MACHINE), [0, 0])
