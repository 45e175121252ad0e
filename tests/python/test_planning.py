"""The three planners: when they stop, the order of their sweeps, which action
they choose, states and models at the edges, the bits of a term-by-term reference,
the fixed point of a dense solution, and the input they refuse."""

import math

import _zelvane_core as core
import numpy as np
import pytest
from exact import exact
from machine import with_cell
from random_models import random_model
from reference_distances import selected_by_norm_code
from solvers import PLANNERS, VALUE_ITERATIONS, plan

inf = math.inf
nan = math.nan


def table(*rows):
    return np.array(rows, dtype=np.float64).reshape(-1, 5)


# One state, one self-loop of reward 1: with gamma 0.5 from 0.0 every backup
# halves the distance to 2.0, giving 1.0, 1.5, 1.75, 1.875, ...
LOOP = table((0, 0, 0, 1.0, 1.0))
LOOP_INDEX = [[(0, 1)]]


@pytest.mark.parametrize("planner", VALUE_ITERATIONS)
@pytest.mark.parametrize(
    "theta, max_iter, value, n_iter",
    [
        pytest.param(0.2, 100, 1.875, 4, id="theta-0.2"),
        pytest.param(0.25, 100, 1.875, 4, id="theta-equal-to-third-change"),
        pytest.param(0.2500000000000001, 100, 1.75, 3, id="theta-above-third-change"),
        pytest.param(0.0, 2, 1.5, 2, id="max-iter-2"),
        pytest.param(0.0, 3, 1.75, 3, id="max-iter-3"),
        pytest.param(-1.0, 1, 1.0, 1, id="max-iter-1"),
        pytest.param(1.0, 100, 1.5, 2, id="first-change-equal-to-theta"),
        pytest.param(0.0, 0, 1.0, 1, id="max-iter-0"),
        pytest.param(0.0, -5, 1.0, 1, id="max-iter-negative"),
        pytest.param(0.0, -(2**31), 1.0, 1, id="max-iter-int32-min"),
        pytest.param(nan, 4, 1.875, 4, id="theta-nan"),
        pytest.param(inf, 100, 1.0, 1, id="theta-inf"),
    ],
)
def test_value_iteration_one_state_sequence(planner, theta, max_iter, value, n_iter):
    result = planner(LOOP, LOOP_INDEX, 1, 0.5, theta, [0.0], max_iter, 1)
    assert result == {"value": [value], "policy_idx": [0], "n_iter": n_iter}


# Policy iteration on the same loop: every iteration is its evaluation sweeps plus
# one improvement backup, so after k backups in all the value is 2 - 2**(1 - k).
@pytest.mark.parametrize(
    "theta, max_iter, value, n_iter",
    [
        # Evaluation: 1.0, 1.5, 1.75, 1.875 (change 0.125 < 0.2 ends it with V_old at
        # 1.75); improvement 1.9375 is 0.1875 from 1.75, so it stops.
        pytest.param(0.2, 100, 1.9375, 1, id="theta-0.2"),
        # Evaluation capped at two sweeps (1.0, 1.5), improvement 1.75, change 0.75
        # from 1.0; then one evaluation sweep 1.875 (change 0.125) and improvement
        # 1.9375, at the cap.
        pytest.param(0.2, 2, 1.9375, 2, id="max-iter-2"),
        pytest.param(0.0, 3, 2.0 - 2.0**-11, 3, id="theta-0-runs-max-iter"),
        pytest.param(-1.0, 3, 2.0 - 2.0**-11, 3, id="theta-negative-runs-max-iter"),
        pytest.param(0.0, 1, 1.5, 1, id="max-iter-1"),
        pytest.param(0.0, 0, 1.5, 1, id="max-iter-0"),
        pytest.param(0.0, -3, 1.5, 1, id="max-iter-negative"),
    ],
)
def test_policy_iteration_one_state_sequence(theta, max_iter, value, n_iter):
    result = core.pi_cpp(LOOP, LOOP_INDEX, 1, 0.5, theta, [0.0], [0], max_iter, 1)
    assert result == {"value": [value], "policy_idx": [0], "n_iter": n_iter}


# Two states, one action each; state 1 moves to state 0.
CHAIN = table((0, 0, 0, 1.0, 1.0), (1, 0, 0, 1.0, 0.0))
CHAIN_INDEX = [[(0, 1)], [(1, 2)]]


@pytest.mark.parametrize(
    "planner, value",
    [
        pytest.param(core.vi_cpp, [1.0, 0.0], id="vi-reads-previous-sweep"),
        pytest.param(core.vigs_cpp, [1.0, 0.5], id="vigs-reads-new-state-0"),
        # Evaluation in place gives [1.0, 0.5]; the improvement backs up state 0 to
        # 1.5 and state 1 already reads it.
        pytest.param(core.pi_cpp, [1.5, 0.75], id="pi-evaluation-and-improvement-in-place"),
    ],
)
def test_sweep_order(planner, value):
    result = plan(planner, CHAIN, CHAIN_INDEX, 2, 0.5, 0.0, [0.0, 0.0], 1, 1)
    assert result == {"value": value, "policy_idx": [0, 0], "n_iter": 1}


@pytest.mark.parametrize("planner", PLANNERS)
@pytest.mark.parametrize(
    "actions, ranges, policy_init, value, label",
    [
        pytest.param([(5, 2.0), (3, 2.0)], [(0, 1), (1, 2)], [1], 2.0, 5, id="tie-keeps-first"),
        pytest.param([(5, nan), (3, -7.0)], [(0, 1), (1, 2)], [1], -7.0, 3, id="nan-never-wins"),
        pytest.param(
            [(5, 2.0), (3, nan)], [(0, 1), (1, 2)], [0], 2.0, 5, id="nan-after-best-ignored"
        ),
        pytest.param(
            [(5, -inf), (3, nan)],
            [(0, 1), (1, 2)],
            [0],
            -inf,
            0,
            id="all-minus-inf-or-nan-gives-label-0",
        ),
        pytest.param(
            [(4, -5.0), (6, 9.0)],
            [(0, 1), (1, 1)],
            [0],
            0.0,
            6,
            id="empty-range-worth-zero-label-from-first-row",
        ),
        pytest.param(
            [(4, -5.0), (9, 9.0), (6, 9.0)],
            [(0, 1), (2, 1)],
            [0],
            0.0,
            6,
            id="reversed-range-is-empty",
        ),
        pytest.param(
            [(2.9, 1.0), (-1.5, 4.0)], [(0, 1), (1, 2)], [0], 4.0, -1, id="negative-label-truncated"
        ),
        pytest.param(
            [(2.9, 4.0), (-1.5, 1.0)], [(0, 1), (1, 2)], [1], 4.0, 2, id="label-2.9-truncated"
        ),
        pytest.param(
            [(2147483647.75, 4.0)],
            [(0, 1)],
            [0],
            4.0,
            2**31 - 1,
            id="label-truncating-to-int32-max",
        ),
        pytest.param(
            [(-2147483648.75, 4.0)],
            [(0, 1)],
            [0],
            4.0,
            -(2**31),
            id="label-truncating-to-int32-min",
        ),
    ],
)
def test_best_action_choice(planner, actions, ranges, policy_init, value, label):
    # One state whose actions, (label, reward) each, loop back to it: at gamma 0 and
    # after one sweep or iteration, each action is worth its reward.
    rows = [(0, action, 0, 1.0, reward) for action, reward in actions]
    result = plan(planner, table(*rows), [ranges], 1, 0.0, 0.0, [0.0], 1, 1, policy_init)
    assert result == {"value": [value], "policy_idx": [label], "n_iter": 1}


@pytest.mark.parametrize("planner", PLANNERS)
def test_backup_sum_starts_at_positive_zero(planner):
    # The only term is (0.5 * -0.0 + -0.0) * 1.0 = -0.0, so only a sum that starts
    # at +0.0 comes out as +0.0.
    t = table((0, 0, 0, 1.0, -0.0))
    result = plan(planner, t, [[(0, 1)]], 1, 0.5, 0.0, [-0.0], 1, 1)
    assert exact(result) == exact({"value": [0.0], "policy_idx": [0], "n_iter": 1})


@pytest.mark.parametrize(
    "planner, value",
    [
        pytest.param(core.vi_cpp, [10.0, 10.0, 50.0], id="vi"),
        # State 2 reads the new value of state 0: 0.5 * 100 + 0.5 * 10.
        pytest.param(core.vigs_cpp, [10.0, 10.0, 55.0], id="vigs"),
        # Evaluation gives state 2 the 55.0 above; improvement 0.5 * 55 + 0.5 * 10.
        pytest.param(core.pi_cpp, [10.0, 10.0, 32.5], id="pi"),
    ],
)
def test_non_whole_labels_and_next_states_are_truncated(planner, value):
    # Next state 1.7 must read state 1 (rounding would read state 2, worth 100), and
    # 2.99 and -0.5 must read states 2 and 0 (rounding would leave the table).
    t = table(
        (0, 2.9, 1.7, 1.0, 0.0),
        (1, -1.5, 1, 1.0, 0.0),
        (2, -0.7, 2.99, 0.5, 0.0),
        (2, -0.7, -0.5, 0.5, 0.0),
    )
    index = [[(0, 1)], [(1, 2)], [(2, 4)]]
    result = plan(planner, t, index, 3, 1.0, 0.0, [0.0, 10.0, 100.0], 1, 1)
    assert result == {"value": value, "policy_idx": [2, -1, 0], "n_iter": 1}


# State 0 has no actions; state 1 moves to state 0 with reward 1; state 2 loops on
# itself with reward 1.
NO_ACTIONS = table((1, 2, 0, 1.0, 1.0), (2, 3, 2, 1.0, 1.0))
NO_ACTIONS_INDEX = [[], [(0, 1)], [(1, 2)]]


@pytest.mark.parametrize(
    "planner, value, labels",
    [
        pytest.param(core.vi_cpp, [-inf, 1.0, 1.0], [0, 2, 3], id="vi-reads-old-zero"),
        pytest.param(core.vigs_cpp, [-inf, -inf, 1.0], [0, 0, 3], id="vigs-reads-new-minus-inf"),
    ],
)
def test_state_without_actions(planner, value, labels):
    result = planner(NO_ACTIONS, NO_ACTIONS_INDEX, 3, 0.5, 0.0, [0.0, 0.0, 0.0], 1, 1)
    assert result == {"value": value, "policy_idx": labels, "n_iter": 1}


@pytest.mark.parametrize("planner", VALUE_ITERATIONS)
@pytest.mark.parametrize(
    "norm, n_iter",
    [
        # State 0's change is inf (1000.0 relative), then NaN (-inf - -inf): the sup
        # measures skip the NaN and stop once state 1 settles, the Euclidean one never
        # does.
        pytest.param(0, 2, id="relative"),
        pytest.param(1, 2, id="sup"),
        pytest.param(2, 6, id="euclidean"),
        pytest.param(-3, 6, id="euclidean-negative-code"),
    ],
)
def test_state_without_actions_and_stopping(planner, norm, n_iter):
    t = table((1, 0, 1, 1.0, 1.0))
    result = planner(t, [[], [(0, 1)]], 2, 0.0, 1e-9, [0.0, 0.0], 6, norm)
    assert result == {"value": [-inf, 1.0], "policy_idx": [0, 0], "n_iter": n_iter}


@pytest.mark.parametrize("planner", PLANNERS)
@pytest.mark.parametrize("norm", [0, 1, 2])
def test_gamma_zero_stops_within_two_sweeps(planner, norm):
    rng = np.random.default_rng(5)
    t, index = random_model(rng, 6, actions=3, successors=3)
    v_init = rng.normal(size=6).tolist()
    result = plan(planner, t, index, 6, 0.0, 1e-300, v_init, 1000, norm)
    expected = []
    for ranges in index:
        best = -inf
        for first, end in ranges:
            total = 0.0
            for row in range(first, end):
                total = total + t[row, 4] * t[row, 3]
            best = max(best, total)
        expected.append(best)
    assert result["value"] == expected
    assert result["n_iter"] <= 2
    if planner is not core.pi_cpp:
        assert result["n_iter"] == 2


@pytest.mark.parametrize("planner", VALUE_ITERATIONS)
@pytest.mark.parametrize(
    "theta, max_iter, n_iter",
    [
        pytest.param(0.5, 9, 1, id="positive-theta"),
        pytest.param(0.0, 9, 9, id="zero-theta-runs-max-iter"),
        pytest.param(nan, 4, 4, id="nan-theta-runs-max-iter"),
        pytest.param(-1.0, 0, 1, id="max-iter-0"),
    ],
)
def test_value_iteration_without_states(planner, theta, max_iter, n_iter):
    result = planner(np.zeros((0, 5)), [], 0, 0.9, theta, [], max_iter, 1)
    assert result == {"value": [], "policy_idx": [], "n_iter": n_iter}


@pytest.mark.parametrize(
    "theta, max_iter, n_iter",
    [pytest.param(0.1, 5, 1, id="positive-theta"), pytest.param(0.0, 3, 3, id="zero-theta")],
)
def test_policy_iteration_without_states(theta, max_iter, n_iter):
    result = core.pi_cpp(np.zeros((0, 5)), [], 0, 0.9, theta, [1.5, -2.0], [7, -3], max_iter, 1)
    assert result == {"value": [1.5, -2.0], "policy_idx": [7, -3], "n_iter": n_iter}


# State 0 has actions labelled 3 (reward 1) and 7 (reward 2), both self-loops.
LABELS_3_7 = table((0, 3, 0, 1.0, 1.0), (0, 7, 0, 1.0, 2.0))


@pytest.mark.parametrize(
    "policy_init, max_iter, label",
    [
        pytest.param([1], 1, 7, id="started-on-best-reports-label"),
        pytest.param([0], 1, 7, id="improved-to-best"),
        pytest.param([1], 5, 7, id="several-iterations"),
    ],
)
def test_policy_iteration_reports_labels_not_positions(policy_init, max_iter, label):
    index = [[(0, 1), (1, 2)]]
    result = core.pi_cpp(LABELS_3_7, index, 1, 0.0, 0.0, [0.0], policy_init, max_iter, 1)
    assert result == {"value": [2.0], "policy_idx": [label], "n_iter": max_iter}


def test_policy_iteration_extra_entries_come_back_unchanged():
    # Only state 0 is solved; it moves to the extra state 1, which keeps its value
    # and is never backed up.
    t = table((0, 4, 1, 1.0, 1.0))
    result = core.pi_cpp(t, [[(0, 1)]], 1, 0.5, 1e-12, [0.0, 42.5, -1.0], [0, 9, -4], 50, 1)
    assert result == {"value": [22.25, 42.5, -1.0], "policy_idx": [4, 9, -4], "n_iter": 1}


def test_policy_iteration_empty_range_wins_then_is_evaluated():
    # The started action costs 5 per step; the empty range (worth 0.0) takes over at
    # the first improvement, and later evaluations sum over no rows.
    t = table((0, 4, 0, 1.0, -5.0), (0, 6, 0, 1.0, 9.0))
    result = core.pi_cpp(t, [[(0, 1), (1, 1)]], 1, 0.5, 0.0, [0.0], [0], 3, 1)
    assert result == {"value": [0.0], "policy_idx": [6], "n_iter": 3}


@pytest.mark.parametrize("planner", PLANNERS)
def test_index_entries_beyond_n_states_are_never_read(planner):
    index = [*LOOP_INDEX, [(99, 100)], [(-4, 7)]]
    assert plan(planner, LOOP, index, 1, 0.0, 0.0, [0.0], 1, 1)["value"] == [1.0]


# --- A term-by-term reference of the planners' arithmetic ---------------------------


def q_value(rows, row_range, values, gamma):
    total = 0.0
    for r in range(*row_range):
        total = total + (gamma * values[int(rows[r][2])] + rows[r][4]) * rows[r][3]
    return total


def greedy(rows, ranges, values, gamma):
    best, label, chosen = -inf, 0, (0, 0)
    for row_range in ranges:
        q = q_value(rows, row_range, values, gamma)
        if q > best:
            best, label, chosen = q, int(rows[row_range[0]][1]), row_range
    return best, label, chosen


def reference_value_iteration(rows, index, n, gamma, theta, v_init, max_iter, norm, in_place):
    distance = selected_by_norm_code(norm)
    before = list(v_init)
    sweeps = 0
    while True:
        sweeps += 1
        values = list(before) if in_place else [0.0] * n
        read = values if in_place else before
        labels = [0] * n
        for s in range(n):
            values[s], labels[s], _ = greedy(rows, index[s], read, gamma)
        if sweeps >= max_iter or theta > distance(values, before):
            return {"value": values, "policy_idx": labels, "n_iter": sweeps}
        before = values


def reference_policy_iteration(rows, index, n, gamma, theta, v_init, policy_init, max_iter, norm):
    distance = selected_by_norm_code(norm)
    values = list(v_init)
    before = list(v_init)
    labels = list(policy_init)
    current = [index[s][policy_init[s]] for s in range(n)]
    iterations = 0
    while True:
        sweeps = 0
        while True:
            sweeps += 1
            for s in range(n):
                values[s] = q_value(rows, current[s], values, gamma)
            if sweeps >= max_iter or theta > distance(values, before):
                break
            before = list(values)
        iterations += 1
        for s in range(n):
            values[s], labels[s], current[s] = greedy(rows, index[s], values, gamma)
        if iterations >= max_iter or theta > distance(values, before):
            return {"value": values, "policy_idx": labels, "n_iter": iterations}
        before = list(values)


def reference(planner, t, index, n, gamma, theta, v_init, max_iter, norm, policy_init=None):
    rows = t.tolist()
    if planner is core.pi_cpp:
        if policy_init is None:
            policy_init = [0] * n
        return reference_policy_iteration(
            rows, index, n, gamma, theta, v_init, policy_init, max_iter, norm
        )
    return reference_value_iteration(
        rows, index, n, gamma, theta, v_init, max_iter, norm, planner is core.vigs_cpp
    )


@pytest.mark.parametrize("planner", PLANNERS)
@pytest.mark.parametrize(
    "seed, gamma, theta, max_iter, norm",
    [
        pytest.param(11, 0.95, 1e-6, 60, 1, id="sup"),
        pytest.param(12, 0.9, 1e-5, 60, 0, id="relative"),
        pytest.param(13, 0.99, 1e-4, 60, 2, id="euclidean"),
        pytest.param(14, 0.7, 0.0, 7, -1, id="capped"),
    ],
)
def test_matches_term_by_term_reference_bit_for_bit(planner, seed, gamma, theta, max_iter, norm):
    rng = np.random.default_rng(seed)
    t, index = random_model(rng, 7, actions=3, successors=4, labels=[10, 20, 30])
    v_init = rng.normal(size=7).tolist()
    policy_init = rng.integers(0, 3, size=7).tolist()
    args = (t, index, 7, gamma, theta, v_init, max_iter, norm, policy_init)
    assert exact(plan(planner, *args)) == exact(reference(planner, *args))


# --- Against an independent dense value iteration -----------------------------------


def dense_fixed_point(t, n_states, n_actions, gamma):
    probabilities = np.zeros((n_actions, n_states, n_states))
    rewards = np.zeros((n_actions, n_states))
    for s, a, nxt, p, r in t:
        probabilities[int(a), int(s), int(nxt)] += p
        rewards[int(a), int(s)] += p * r
    values = np.zeros(n_states)
    for _ in range(2000):
        q = rewards + gamma * probabilities @ values
        new = q.max(axis=0)
        if np.max(np.abs(new - values)) < 1e-13:
            break
        values = new
    q = rewards + gamma * probabilities @ new
    return new, q


@pytest.mark.parametrize("seed", [101, 202, 303])
def test_the_planners_reach_the_dense_fixed_point(seed):
    rng = np.random.default_rng(seed)
    n_states, n_actions = 20, 3
    t, index = random_model(rng, n_states, actions=n_actions, successors=4)
    expected_values, q = dense_fixed_point(t, n_states, n_actions, 0.9)
    ordered = np.sort(q, axis=0)
    assert np.min(ordered[-1] - ordered[-2]) > 1e-4, "model has a near-tie"
    expected_policy = np.argmax(q, axis=0).tolist()
    for planner in (core.vi_cpp, core.vigs_cpp, core.pi_cpp):
        result = plan(planner, t, index, n_states, 0.9, 1e-11, [0.0] * n_states, 10_000, 1)
        np.testing.assert_allclose(result["value"], expected_values, rtol=0, atol=1e-8)
        assert result["policy_idx"] == expected_policy


# --- Refused input ------------------------------------------------------------------

# Two states. State 0: action 0 (rows 0-1), action 1 (row 2); state 1: action 0 (row 3).
GOOD = table(
    (0, 0, 0, 0.5, 1.0),
    (0, 0, 1, 0.5, 0.0),
    (0, 1, 1, 1.0, 2.0),
    (1, 0, 0, 1.0, 0.0),
)
GOOD_INDEX = [[(0, 2), (2, 3)], [(3, 4)]]


def good_with(row, column, value):
    return with_cell(GOOD, row, column, value)


def call(planner, t=GOOD, index=GOOD_INDEX, n=2, v_init=(0.0, 0.0), policy_init=(0, 0)):
    return plan(planner, t, list(index), n, 0.9, 1e-6, list(v_init), 50, 1, list(policy_init))


@pytest.mark.parametrize("planner", PLANNERS)
def test_good_model_is_accepted(planner):
    assert len(call(planner)["value"]) == 2


def bad(case_id, message, **changes):
    return pytest.param(changes, message, id=case_id)


def range_at(state, position, first, end):
    return rf"transition_index\[{state}\]\[{position}\] = \({first}, {end}\)"


NOT_INT32 = [nan, inf, -inf, 2.0**31, -(2.0**31) - 1]

BAD_MODELS = [
    bad(
        "index-too-short", r"transition_index has 1 entries.*n_states = 2", index=[[(0, 2), (2, 3)]]
    ),
    bad(
        "range-end-past-table",
        range_at(0, 1, 2, 5) + ": row 4 is outside the table of 4 rows",
        index=[[(0, 2), (2, 5)], [(3, 4)]],
    ),
    bad(
        "empty-range-past-table",
        range_at(1, 0, 4, 4) + ": row 4 is outside",
        index=[[(0, 2), (2, 3)], [(4, 4)]],
    ),
    bad(
        "reversed-range-first-past-table", range_at(0, 1, 9, 1), index=[[(0, 2), (9, 1)], [(3, 4)]]
    ),
    bad("negative-first-row", range_at(0, 0, -1, 2), index=[[(-1, 2), (2, 3)], [(3, 4)]]),
    bad(
        "next-state-too-large",
        r"transition_matrix\[1, 2\] = 2 is not a state in \[0, 2\)",
        t=good_with(1, 2, 2.0),
    ),
    bad(
        "next-state-negative",
        r"transition_matrix\[3, 2\] = -1 is not a state",
        t=good_with(3, 2, -1.0),
    ),
    *[
        bad(
            f"next-state-{v!r}",
            r"transition_matrix\[1, 2\] = .* is not a state",
            t=good_with(1, 2, v),
        )
        for v in NOT_INT32
    ],
    # Row 2 is the first row of its range, the one whose label is read.
    *[
        bad(
            f"label-{v!r}",
            r"transition_matrix\[2, 1\] = .* is not an action label",
            t=good_with(2, 1, v),
        )
        for v in NOT_INT32
    ],
    bad("four-columns", r"transition_matrix has 4 columns", t=GOOD[:, :4]),
    bad("one-column", r"transition_matrix has 1 columns", t=GOOD[:, :1]),
]


@pytest.mark.parametrize("planner", PLANNERS)
@pytest.mark.parametrize("changes, message", BAD_MODELS)
def test_bad_model_is_refused(planner, changes, message):
    with pytest.raises(ValueError, match=message):
        call(planner, **changes)


def bad_for(planner, case_id, message, **changes):
    return pytest.param(planner, changes, message, id=case_id)


@pytest.mark.parametrize(
    "planner, changes, message",
    [
        bad_for(core.vi_cpp, "vi-v-init-short", r"v_init has 1 entries", v_init=[0.0]),
        bad_for(core.vi_cpp, "vi-v-init-long", r"v_init has 3 entries", v_init=[0.0] * 3),
        bad_for(core.vigs_cpp, "vigs-v-init-short", r"v_init has 1 entries", v_init=[0.0]),
        bad_for(core.vigs_cpp, "vigs-v-init-long", r"v_init has 3 entries", v_init=[0.0] * 3),
        bad_for(core.pi_cpp, "pi-v-init-short", r"v_init has 1 entries", v_init=[0.0]),
        bad_for(core.pi_cpp, "pi-policy-init-short", r"policy_init has 1 entries", policy_init=[0]),
        bad_for(
            core.pi_cpp,
            "pi-position-past-actions",
            r"policy_init\[1\] = 1 is not an action position",
            policy_init=[0, 1],
        ),
        bad_for(core.pi_cpp, "pi-position-negative", r"policy_init\[0\] = -1", policy_init=[-1, 0]),
        bad_for(
            core.pi_cpp,
            "pi-state-without-actions",
            r"policy_init\[1\] = 0 .* 0 action",
            index=[[(0, 2), (2, 3)], []],
        ),
        bad_for(
            core.pi_cpp,
            "pi-next-state-past-v-init",
            r"transition_matrix\[1, 2\] = 3 is not a state in \[0, 3\)",
            t=good_with(1, 2, 3.0),
            v_init=[0.0] * 3,
        ),
    ],
)
def test_bad_vectors_are_refused(planner, changes, message):
    with pytest.raises(ValueError, match=message):
        call(planner, **changes)


def test_policy_iteration_reads_next_states_up_to_v_init_length():
    # Next state 2 is not a solved state, but it has a value in v_init.
    result = call(core.pi_cpp, t=good_with(1, 2, 2.0), v_init=[0.0, 0.0, 3.0])
    assert result["value"][2] == 3.0


@pytest.mark.parametrize("planner", PLANNERS)
def test_negative_n_states_is_refused(planner):
    with pytest.raises(ValueError, match=r"^vector too long$"):
        call(planner, n=-1)


@pytest.mark.parametrize(
    "planner, error, message",
    [
        pytest.param(
            core.vi_cpp,
            ValueError,
            "array has incorrect number of dimensions: 1; expected 2",
            id="vi",
        ),
        pytest.param(core.vigs_cpp, IndexError, r"invalid axis: 1 \(ndim = 1\)", id="vigs"),
        pytest.param(core.pi_cpp, IndexError, r"invalid axis: 1 \(ndim = 1\)", id="pi"),
    ],
)
def test_one_dimensional_table_is_refused(planner, error, message):
    with pytest.raises(error, match=f"^{message}$"):
        call(planner, t=GOOD[:, 0], n=2)


# Calls long enough for the planners to copy the model, whose padded actions would
# add (gamma * 0.0 + 0.0) * 0.0 = NaN at an infinite or NaN gamma.
WIDE_ROWS = np.zeros((2, 40))
WIDE_ROWS[0, 3:5] = 1.0
WIDE_ROWS[1, [1, 3, 4]] = 1.0
THREE_STATES = table(
    (0, 0, 1, 0.5, 1.0), (1, 0, 0, 0.5, 1.0), (2, 0, 2, 0.5, 1.0), (2, 0, 1, 0.5, 1.0)
)


@pytest.mark.parametrize(
    "matrix, index, v_init, gamma, value, label, n_iter",
    [
        pytest.param(
            WIDE_ROWS, [[(0, 1), (1, 1)]], [0.0], nan, [0.0], [1], 1, id="empty-second-action-nan"
        ),
        pytest.param(
            WIDE_ROWS, [[(0, 1), (1, 1)]], [0.0], inf, [0.0], [1], 1, id="empty-second-action-inf"
        ),
        pytest.param(
            THREE_STATES,
            None,
            [1.0, 1.0, 1.0],
            inf,
            [inf, inf, inf],
            [0, 0, 0],
            2,
            id="three-states-inf",
        ),
    ],
)
def test_value_iteration_at_a_non_finite_gamma(matrix, index, v_init, gamma, value, label, n_iter):
    index = index or core.build_transition_index(matrix)
    result = core.vi_cpp(matrix, index, len(v_init), gamma, 1e-9, v_init, 5, 1)
    assert exact(result) == exact({"value": value, "policy_idx": label, "n_iter": n_iter})
