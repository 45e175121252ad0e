"""qlearning_cpp and sarsa_cpp against a plain-Python rendering of the learners.

The reference takes raw 32-bit outputs from numpy's MT19937 under the classic
single-word seeding and forms every double, index and row from them with the same
arithmetic as the core, so the module must agree with it bit for bit.
"""

import math
import re

import _zelvane_core as core
import numpy as np
import pytest
from exact import exact
from random_models import random_model
from solvers import LEARNERS
from tables import table_of

MASK32 = 0xFFFFFFFF


class RawStream:
    """The raw MT19937 outputs for one seed, counting every draw taken."""

    def __init__(self, seed):
        self._bits = np.random.MT19937()
        self._bits._legacy_seeding(seed)
        self._chunk = []
        self._next = 0
        self.draws = 0

    def draw(self):
        if self._next == len(self._chunk):
            self._chunk = self._bits.random_raw(4096).tolist()
            self._next = 0
        value = self._chunk[self._next]
        self._next += 1
        self.draws += 1
        return value


def uniform_unit(stream):
    low = stream.draw()
    high = stream.draw()
    return float((high << 21) | (low >> 11)) * 2.0**-53


def uniform_index(stream, count):
    product = stream.draw() * count
    if product & MASK32 < count:
        threshold = (1 << 32) % count
        while product & MASK32 < threshold:
            product = stream.draw() * count
    return product >> 32


def exploration_rate(step, n_steps, epsilon_min):
    return 1.0 - ((1.0 - epsilon_min) * float(step)) / float(n_steps)


def greedy_position(values):
    best = 0
    for position in range(1, len(values)):
        if values[position] > values[best]:
            best = position
    return best


def choose_action(stream, values, rate):
    if uniform_unit(stream) >= rate:
        return greedy_position(values)
    return uniform_index(stream, len(values))


def sample_transition(stream, rows, row_range):
    """(reward, next state) of the first row whose running sum reaches u."""
    u = uniform_unit(stream)
    first, end = row_range
    chosen = end - 1
    total = 0.0
    for row in range(first, end):
        total += rows[row][3]
        if total >= u:
            chosen = row
            break
    return rows[chosen][4], int(rows[chosen][2])


def td_update(estimate, target, reward, gamma, alpha):
    return ((gamma * target + reward) - estimate) * alpha + estimate


def greedy_result(rows, index, q, n_steps):
    best = [greedy_position(values) for values in q]
    return {
        "value": [values[b] for values, b in zip(q, best, strict=True)],
        "policy_idx": [int(rows[index[s][b][0]][1]) for s, b in enumerate(best)],
        "n_iter": n_steps,
    }


def fresh_run(table, index, n_states, seed):
    """A run's rows, its random stream and its action values before the first step."""
    return table.tolist(), RawStream(seed), [[0.0] * len(index[s]) for s in range(n_states)]


def reference_qlearning(table, index, n_states, gamma, epsilon_min, alpha, start, n_steps, seed):
    rows, stream, q = fresh_run(table, index, n_states, seed)
    state = start
    for step in range(1, n_steps + 1):
        rate = exploration_rate(step, n_steps, epsilon_min)
        action = choose_action(stream, q[state], rate)
        reward, nxt = sample_transition(stream, rows, index[state][action])
        best_next = q[nxt][greedy_position(q[nxt])]
        q[state][action] = td_update(q[state][action], best_next, reward, gamma, alpha)
        state = nxt
    return greedy_result(rows, index, q, n_steps), stream.draws


def reference_sarsa(table, index, n_states, gamma, epsilon_min, alpha, start, n_steps, seed):
    rows, stream, q = fresh_run(table, index, n_states, seed)
    state = start
    action = uniform_index(stream, len(index[start]))
    for step in range(1, n_steps + 1):
        rate = exploration_rate(step, n_steps, epsilon_min)
        reward, nxt = sample_transition(stream, rows, index[state][action])
        next_action = choose_action(stream, q[nxt], rate)
        q[state][action] = td_update(q[state][action], q[nxt][next_action], reward, gamma, alpha)
        state, action = nxt, next_action
    return greedy_result(rows, index, q, n_steps), stream.draws


LEARNERS_WITH_REFERENCES = [
    pytest.param(core.qlearning_cpp, reference_qlearning, id="qlearning"),
    pytest.param(core.sarsa_cpp, reference_sarsa, id="sarsa"),
]


def rough_model(n_states, seed):
    """Up to three actions per state and three successors per action; rough, so
    that labels and next states are truncated when read and a sampled walk can run
    off the end of an action's rows."""
    rng = np.random.default_rng(seed)
    return random_model(rng, n_states, actions=(1, 3), successors=(1, 3), rough=True)


# (n_states, model seed, gamma, epsilon_min, alpha, start_state, n_steps, seed)
MATCH_CASES = [
    pytest.param(4, 1, 0.9, 0.1, 0.1, 0, 3000, 0, id="eps0.1"),
    pytest.param(5, 2, 0.5, 0.0, 0.7, 2, 2000, 12345, id="eps0"),
    pytest.param(3, 3, 0.99, 1.0, 0.05, 1, 2000, 2**32 - 1, id="eps1-top-seed"),
    pytest.param(4, 4, 0.8, math.nan, 0.3, 3, 1500, 7, id="eps-nan"),
    pytest.param(6, 5, 0.0, 0.2, 1.0, 5, 2500, 5489, id="gamma0-alpha1"),
    pytest.param(3, 6, 0.9, 0.0, 0.5, 0, 1, 99, id="one-step"),
]


def test_reference_stream_is_published_mt19937():
    stream = RawStream(5489)
    assert [stream.draw() for _ in range(3)] == [3499211612, 581869302, 3890346734]
    for _ in range(9996):
        stream.draw()
    assert stream.draw() == 4123659995

    stream = RawStream(5489)
    assert uniform_unit(stream) == 0.13547700429678045
    assert uniform_index(stream, 3) == 2
    assert stream.draws == 3


@pytest.mark.parametrize("learner, reference", LEARNERS_WITH_REFERENCES)
@pytest.mark.parametrize(
    "n_states, model_seed, gamma, epsilon_min, alpha, start, n_steps, seed",
    MATCH_CASES,
)
def test_matches_reference_bit_for_bit(
    learner, reference, n_states, model_seed, gamma, epsilon_min, alpha, start, n_steps, seed
):
    table, index = rough_model(n_states, model_seed)
    args = (table, index, n_states, gamma, epsilon_min, alpha, start, n_steps, seed)
    expected, _ = reference(*args)
    assert exact(learner(*args)) == exact(expected)


def revealing_model():
    """One state, one action, 1024 equally likely rows whose reward is their row number.

    With alpha 1 and gamma 0 the learned value is the reward of the last sampled
    row, which tells where the last row sampling sat in the stream.
    """
    n_rows = 1024
    table = np.zeros((n_rows, 5))
    table[:, 1] = 3.0
    table[:, 3] = 1.0 / n_rows
    table[:, 4] = np.arange(n_rows)
    return table, [[(0, n_rows)]]


def row_at(seed, offset):
    """The row of the revealing model that the two draws after `offset` draws pick."""
    stream = RawStream(seed)
    for _ in range(offset):
        stream.draw()
    return max(math.ceil(uniform_unit(stream) * 1024) - 1, 0)


# Per step: 2 draws for the exploration test, 1 more for the pick when it explores,
# 2 for the row. A rate below 0 at every step makes every step exploit.
@pytest.mark.parametrize(
    "learner, reference, epsilon_min, n_steps, total_draws, last_sample_at",
    [
        pytest.param(
            core.qlearning_cpp,
            reference_qlearning,
            1.0,
            50,
            5 * 50,
            5 * 49 + 3,
            id="qlearning-explore",
        ),
        pytest.param(
            core.qlearning_cpp,
            reference_qlearning,
            -1e9,
            50,
            4 * 50,
            4 * 49 + 2,
            id="qlearning-exploit",
        ),
        pytest.param(
            core.qlearning_cpp, reference_qlearning, 0.0, 1, 4, 2, id="qlearning-last-step-exploits"
        ),
        pytest.param(
            core.sarsa_cpp, reference_sarsa, 1.0, 50, 1 + 5 * 50, 1 + 5 * 49, id="sarsa-explore"
        ),
        pytest.param(
            core.sarsa_cpp, reference_sarsa, -1e9, 50, 1 + 4 * 50, 1 + 4 * 49, id="sarsa-exploit"
        ),
        pytest.param(core.sarsa_cpp, reference_sarsa, 1.0, 1, 1 + 5, 1, id="sarsa-first-pick"),
    ],
)
def test_draws_per_step(learner, reference, epsilon_min, n_steps, total_draws, last_sample_at):
    table, index = revealing_model()
    seed = 2024
    args = (table, index, 1, 0.0, epsilon_min, 1.0, 0, n_steps, seed)
    expected, draws = reference(*args)
    assert draws == total_draws
    row = row_at(seed, last_sample_at)
    assert expected["value"] == [float(row)]
    assert learner(*args) == {"value": [float(row)], "policy_idx": [3], "n_iter": n_steps}


@pytest.mark.parametrize(
    "learner, sample_at",
    [
        pytest.param(core.qlearning_cpp, 2, id="qlearning"),
        pytest.param(core.sarsa_cpp, 1, id="sarsa"),
    ],
)
def test_row_whose_running_sum_equals_u_is_taken(learner, sample_at):
    # The first row's probability is exactly the u of the only sampling, so only
    # "sum >= u" takes it; the reward tells which row was taken.
    seed = 5489
    stream = RawStream(seed)
    for _ in range(sample_at):
        stream.draw()
    u = uniform_unit(stream)
    table = np.array([[0, 1.0, 0, u, 1.0], [0, 1.0, 0, 1.0 - u, 2.0]])
    result = learner(table, [[(0, 2)]], 1, 0.0, 0.0, 1.0, 0, 1, seed)
    assert result["value"] == [1.0]


def three_state_model():
    """Two actions per state; first actions labelled 2.9, -0.7 and -1.5."""
    table = table_of(
        [
            {2.9: [(1, 1.0, 1.0)], 8.0: [(2, 1.0, 0.0)]},
            {-0.7: [(2, 1.0, 2.0)], 4.0: [(0, 1.0, 0.0)]},
            {-1.5: [(0, 1.0, 3.0)], 6.0: [(1, 1.0, 0.0)]},
        ]
    )
    return table, [[(0, 1), (1, 2)], [(2, 3), (3, 4)], [(4, 5), (5, 6)]]


@pytest.mark.parametrize("learner", LEARNERS)
@pytest.mark.parametrize("n_steps", [0, -5, -(2**31)])
def test_no_steps_gives_zeros_and_first_labels(learner, n_steps):
    table, index = three_state_model()
    result = learner(table, index, 3, 0.9, 0.1, 0.5, 1, n_steps, 1)
    expected = {"value": [0.0] * 3, "policy_idx": [2, 0, -1], "n_iter": n_steps}
    assert exact(result) == exact(expected)


def test_qlearning_without_states_or_steps():
    assert core.qlearning_cpp(np.zeros((0, 5)), [], 0, 0.9, 0.1, 0.5, 0, -3, 1) == {
        "value": [],
        "policy_idx": [],
        "n_iter": -3,
    }


@pytest.mark.parametrize("learner", LEARNERS)
@pytest.mark.parametrize("n_steps", [1, 7])
def test_one_state_model(learner, n_steps):
    table = np.array([[0, 4.0, 0, 1.0, 1.0]])
    result = learner(table, [[(0, 1)]], 1, 0.0, 0.1, 1.0, 0, n_steps, 3)
    assert result == {"value": [1.0], "policy_idx": [4], "n_iter": n_steps}


@pytest.mark.parametrize("learner", LEARNERS)
def test_same_arguments_same_result(learner):
    table, index = rough_model(5, 8)
    args = (table, index, 5, 0.9, 0.05, 0.2, 0, 5000, 31)
    assert exact(learner(*args)) == exact(learner(*args))


TWO_STATES = np.array([[0, 5.0, 1, 1.0, 0.0], [1, 6.0, 0, 1.0, 1.0]])
TWO_STATE_INDEX = [[(0, 1)], [(1, 2)]]


def with_next_state(cell):
    table = TWO_STATES.copy()
    table[0, 2] = cell
    return table


# Indexes of TWO_STATES that a walk of 3 steps from state 0 finds broken.
BROKEN_WALKS = {
    "reached-state-without-actions": (
        [[(0, 1)], []],
        "step 1, state 0: transition_index[1] holds no action to take",
    ),
    "empty-range": ([[(0, 0)], [(1, 2)]], "step 1, state 0: the sampled range (0, 0) must hold"),
    "range-past-table": (
        [[(0, 1)], [(1, 5)]],
        "step 2, state 1: the sampled range (1, 5) must hold at least one of the 2 rows",
    ),
    "range-before-table": ([[(0, 1)], [(-1, 2)]], "step 2, state 1: the sampled range (-1, 2)"),
    "negative-end": ([[(0, 1)], [(0, -1)]], "step 2, state 1: the sampled range (0, -1)"),
    "range-wholly-before-table": (
        [[(0, 1)], [(-5, -2)]],
        "step 2, state 1: the sampled range (-5, -2)",
    ),
}

# Next states of state 0's only row, each shown in the message of the walk's first step.
BROKEN_NEXT_STATES = {
    "next-state-negative": (-1.0, "-1 is not a state in [0, 2)"),
    "next-state-past-states": (2.0, "2 is not a state in [0, 2)"),
    "next-state-nan": (np.nan, "nan"),
    "next-state-inf": (np.inf, "inf"),
    "next-state-minus-inf": (-np.inf, "-inf"),
    "next-state-huge": (3e9, "3e+09 is not a state in [0, 2)"),
    "next-state-int32-min": (-2147483648.5, "-2147483648.5"),
}

# (table, index, n_states, start_state, n_steps, expected message)
SHARED_ERRORS = [
    pytest.param(
        TWO_STATES,
        TWO_STATE_INDEX,
        2,
        2,
        1,
        "start_state = 2 is not a state in [0, 2)",
        id="start-past-states",
    ),
    pytest.param(
        TWO_STATES,
        TWO_STATE_INDEX,
        2,
        -1,
        4,
        "start_state = -1 is not a state in [0, 2)",
        id="negative-start",
    ),
    pytest.param(
        TWO_STATES,
        [[(0, 1)]],
        2,
        0,
        0,
        "transition_index has 1 entries, fewer than n_states = 2",
        id="short-index",
    ),
    *(
        pytest.param(TWO_STATES, index, 2, 0, 3, message, id=name)
        for name, (index, message) in BROKEN_WALKS.items()
    ),
    pytest.param(
        TWO_STATES[:, :4],
        TWO_STATE_INDEX,
        2,
        0,
        1,
        "at least 5 columns (it has 4)",
        id="four-columns",
    ),
    *(
        pytest.param(
            with_next_state(cell),
            TWO_STATE_INDEX,
            2,
            0,
            3,
            f"step 1, state 0: transition_matrix[0, 2] = {shown}",
            id=name,
        )
        for name, (cell, shown) in BROKEN_NEXT_STATES.items()
    ),
    pytest.param(
        TWO_STATES,
        [[(0, 1)], [(1, 2)], [(100, 101)]],
        3,
        1,
        0,
        "transition_index[2][0] = (100, 101)",
        id="label-row-past-table",
    ),
    pytest.param(
        TWO_STATES,
        [[(0, 1)], [(1, 2)], [(-1, 0)]],
        3,
        1,
        4,
        "transition_index[2][0] = (-1, 0)",
        id="label-row-before-table",
    ),
    pytest.param(
        np.array([[0, np.nan, 0, 1.0, 0.0]]),
        [[(0, 1)]],
        1,
        0,
        2,
        "transition_index[0][0] = (0, 1)",
        id="nan-label",
    ),
    pytest.param(
        TWO_STATES[:, :1],
        [[(0, 1)]],
        1,
        0,
        0,
        "transition_index[0][0] = (0, 1)",
        id="no-label-column",
    ),
    pytest.param(TWO_STATES, [], -1, 0, 0, "vector too long", id="negative-n-states"),
]


@pytest.mark.parametrize("learner", LEARNERS)
@pytest.mark.parametrize("table, index, n_states, start, n_steps, message", SHARED_ERRORS)
def test_broken_input_raises_value_error(learner, table, index, n_states, start, n_steps, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        learner(table, index, n_states, 0.9, 0.1, 0.5, start, n_steps, 0)


@pytest.mark.parametrize("learner", LEARNERS)
def test_start_state_without_actions(learner):
    # SARSA picks the start state's action before its first step.
    step = 0 if learner is core.sarsa_cpp else 1
    message = f"step {step}, state 0: transition_index[0] holds no action to take"
    with pytest.raises(ValueError, match=re.escape(message)):
        learner(TWO_STATES, [[], [(1, 2)]], 2, 0.9, 0.1, 0.5, 0, 3, 0)


@pytest.mark.parametrize(
    "n_states, start, message",
    [
        pytest.param(2, 2, "start_state = 2 is not a state in [0, 2)", id="start-past-states"),
        pytest.param(2, -1, "start_state = -1 is not a state in [0, 2)", id="negative-start"),
        pytest.param(0, 0, "start_state = 0 is not a state in [0, 0)", id="no-states"),
    ],
)
def test_sarsa_checks_start_state_without_steps(n_states, start, message):
    with pytest.raises(ValueError, match=re.escape(message)):
        core.sarsa_cpp(TWO_STATES, TWO_STATE_INDEX[:n_states], n_states, 0.9, 0.1, 0.5, start, 0, 0)


@pytest.mark.parametrize("start", [2, -1])
def test_qlearning_ignores_start_state_without_steps(start):
    result = core.qlearning_cpp(TWO_STATES, TWO_STATE_INDEX, 2, 0.9, 0.1, 0.5, start, 0, 0)
    assert result == {"value": [0.0, 0.0], "policy_idx": [5, 6], "n_iter": 0}


@pytest.mark.parametrize("learner", LEARNERS)
@pytest.mark.parametrize(
    "table, n_states, message",
    [
        pytest.param(np.zeros(5), -1, "invalid axis: 1 (ndim = 1)", id="one-dimensional"),
        pytest.param(np.zeros(()), 1, "invalid axis: 1 (ndim = 0)", id="zero-dimensional"),
    ],
)
def test_table_without_columns_raises_index_error(learner, table, n_states, message):
    with pytest.raises(IndexError, match=re.escape(message)):
        learner(table, [[(0, 1)]], n_states, 0.9, 0.1, 0.5, 0, 1, 0)


@pytest.mark.parametrize("learner", LEARNERS)
def test_unreached_states_are_not_checked(learner):
    # The walk never leaves state 0; the other states are only read for their labels.
    table = np.array(
        [
            [0, 3.0, 0, 1.0, 1.0],
            [1, 7.0, 9, 1.0, 0.0],
        ]
    )
    index = [[(0, 1)], [(1, 1)], [(1, 50)], []]
    result = learner(table, index, 4, 0.0, 0.1, 1.0, 0, 20, 0)
    assert result == {
        "value": [1.0, 0.0, 0.0, -math.inf],
        "policy_idx": [3, 7, 7, 0],
        "n_iter": 20,
    }


def ring_model():
    """Five states on a ring; action 10 steps forward, 20 mostly back.

    The two actions swap positions from state to state, and the optimal labels
    alternate, with every action-value gap above 0.7 under gamma 0.9.
    """
    moves = {10: [(1, 0.7), (2, 0.3)], 20: [(4, 0.7), (0, 0.3)]}
    rewards = {10: [1.0, 0.0, 2.0, 0.0, 0.5], 20: [0.0, 1.5, 0.0, 1.0, 0.0]}
    rows, index = [], []
    for state in range(5):
        ranges = []
        for label in (10, 20) if state % 2 == 0 else (20, 10):
            first = len(rows)
            for shift, probability in moves[label]:
                rows.append((state, label, (state + shift) % 5, probability, rewards[label][state]))
            ranges.append((first, len(rows)))
        index.append(ranges)
    return np.array(rows), index


def test_qlearning_finds_the_optimal_policy():
    table, index = ring_model()
    planned = core.vi_cpp(table, index, 5, 0.9, 1e-12, [0.0] * 5, 10_000, 1)
    assert planned["policy_idx"] == [10, 20, 10, 20, 10]
    learned = core.qlearning_cpp(table, index, 5, 0.9, 0.1, 0.1, 0, 200_000, 42)
    assert learned["policy_idx"] == planned["policy_idx"]
    assert learned["value"] == pytest.approx(planned["value"], abs=0.75)
