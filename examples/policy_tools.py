"""Action values, the value of a given policy, and policies from labels to positions.

The solvers return each state's value and its best action's label. Users of other
MDP toolkits also expect the action values Q(s, a) of a value vector, and the value
of a policy of their own. Both come from one planner call over a rearranged index,
so they are the module's own arithmetic, bit for bit:

- action_values: one Jacobi sweep (vi_cpp, max_iter 1) over an index in which the
  table's states come first, without actions, holding the given values where the
  next states point, and every (state, action) pair follows as a state of its own
  whose one action is that pair's range of rows.
- evaluate_policy: in-place sweeps (vigs_cpp) over the index cut down to one
  action per state, the policy's.

Copy them into your code, or import this file with examples/ on the import path.
"""

import math
import operator
from collections.abc import Sequence
from typing import SupportsFloat, SupportsIndex

import numpy as np
import numpy.typing as npt

import _zelvane_core as zc

Index = Sequence[Sequence[tuple[int, int]]]
NEXT_STATE, ACTION = 2, 1
SUP_NORM = 1
# Next states are read as int32 values, truncated toward zero.
INT32_STATES = 2**31


def action_values(
    table: npt.ArrayLike, index: Index, values: Sequence[SupportsFloat], gamma: float
) -> list[list[float]]:
    """Q[s][a] for every state s of the index and every position a of its actions.

    Q[s][a] backs up the rows of index[s][a] from values, as the planners do: over
    the rows in order, from +0.0, q += (gamma * values[next state] + reward) *
    probability, each operation rounded on its own; an empty range is worth 0.0.
    Q[s] lists the actions of state s in index order, as index[s] does, so
    Q[s][a] pairs with index[s][a]; np.array(Q) is an n_states x n_actions array
    when every state has the same number of actions. An action worth NaN is NaN
    here, where the planners, which keep a state's best action, count it as -inf.

    values has one entry per state of the index. A model that vi_cpp would refuse
    with values as v_init raises vi_cpp's ValueError, which names the range and row.
    """
    table = np.asarray(table, dtype=np.float64)
    given = [float(value) for value in values]
    n_states = len(given)
    if len(index) != n_states:
        raise ValueError(f"values has {n_states} entries, but the index has {len(index)} states")
    ranges = [(first, end) for actions in index for first, end in actions]
    if not _next_states_within(table, ranges, n_states):
        _raise_the_planners_error(table, index, given, gamma)
    # States 0 to n_states - 1 have no action and keep the values where the table's
    # next states read them; the pair states after them have one action each.
    pair_index: list[list[tuple[int, int]]] = [[]] * n_states
    pair_index += [[bounds] for bounds in ranges]
    v_init = given + [0.0] * len(ranges)
    try:
        swept = zc.vi_cpp(table, pair_index, len(v_init), gamma, 0.0, v_init, 1, SUP_NORM)
    except ValueError:
        # The same fault, named by the caller's own index.
        _raise_the_planners_error(table, index, given, gamma)
        raise
    flat = swept["value"][n_states:]
    # A sweep keeps each state's best action, and NaN never wins: an action worth NaN
    # comes back as -inf. Those few are summed again here, in the same order.
    for pair, value in enumerate(flat):
        if value == -math.inf:
            flat[pair] = _backup(table, ranges[pair], given, gamma)
    pairs = iter(flat)
    return [[next(pairs) for _ in actions] for actions in index]


def _backup(
    table: np.ndarray, bounds: tuple[int, int], values: list[float], gamma: float
) -> float:
    first, end = bounds
    q = 0.0
    for next_state, probability, reward in table[first:end, NEXT_STATE:NEXT_STATE + 3].tolist():
        q = q + (gamma * values[int(next_state)] + reward) * probability
    return q


def _next_states_within(
    table: np.ndarray, ranges: list[tuple[int, int]], n_states: int
) -> bool:
    """False if a row of the ranges has a next state that is not a state of values.

    The pair states' values lie beyond those, where vi_cpp would read them without a
    word. Ranges that do not fit the table pass here: vi_cpp refuses them itself.
    """
    if table.ndim != 2 or table.shape[1] <= NEXT_STATE or not ranges:
        return True
    try:
        bounds = np.array(ranges, dtype=np.int64).reshape(-1, 2)
    except (TypeError, ValueError, OverflowError):
        return True
    first, end = bounds[:, 0], bounds[:, 1]
    if first.min() < 0 or end.max() > len(table):
        return True
    lengths = np.maximum(end - first, 0)
    starts = np.cumsum(lengths) - lengths
    rows = np.arange(lengths.sum()) + np.repeat(first - starts, lengths)
    next_states = table[rows, NEXT_STATE]
    return bool(np.all((next_states > -1) & (next_states < min(n_states, INT32_STATES))))


def _raise_the_planners_error(
    table: np.ndarray, index: Index, values: list[float], gamma: float
) -> None:
    zc.vi_cpp(table, index, len(values), gamma, 0.0, values, 1, SUP_NORM)


def evaluate_policy(
    table: npt.ArrayLike,
    index: Index,
    policy: Sequence[SupportsIndex],
    gamma: float,
    theta: float,
    v_init: Sequence[SupportsFloat] | None = None,
    max_iter: int = 100_000,
    norm: int = SUP_NORM,
) -> zc.SolverResult:
    """The values of a policy given as action positions, one per state of the index.

    Runs in-place sweeps from v_init (zeros by default): each state in turn takes
    the value of its policy's action, reading the values that the sweep has already
    updated, until max_iter sweeps or a distance between two sweeps below theta, as
    the planners stop (norm: 0 relative sup, 1 sup, else Euclidean). Returns
    vigs_cpp's result over the index cut down to the policy's actions: value,
    policy_idx (the labels of the policy's actions) and n_iter; n_iter == max_iter
    means not converged. With the sup distance and gamma < 1 the values are within
    theta * gamma / (1 - gamma) of the policy's exact values.

    These are the evaluation sweeps of pi_cpp: from the same v_init, theta and
    norm, pi_cpp's first iteration evaluates its starting policy to these values,
    bit for bit, then improves the policy by one in-place greedy sweep. pi_cpp caps
    every evaluation at its max_iter, which caps its iterations too, and returns
    only the values after its last improvement. One difference: where the policy's
    action is worth NaN, pi_cpp's evaluation keeps NaN, and these sweeps, which
    keep a state's best action, give -inf and label 0, as they do for -inf.
    """
    if len(policy) != len(index):
        raise ValueError(f"policy has {len(policy)} entries, but the index has "
                         f"{len(index)} states")
    cut_index = []
    for state, (actions, position) in enumerate(zip(index, policy)):
        position = operator.index(position)
        if not 0 <= position < len(actions):
            raise ValueError(f"policy[{state}] = {position} is not an action position of "
                             f"state {state}, which has {len(actions)} action(s)")
        cut_index.append([actions[position]])
    n_states = len(index)
    if v_init is None:
        v_init = [0.0] * n_states
    return zc.vigs_cpp(table, cut_index, n_states, gamma, theta, v_init, max_iter, norm)


def positions_of(table: npt.ArrayLike, index: Index, labels: Sequence[SupportsIndex]) -> list[int]:
    """The position of each state's action labelled labels[state], as pi_cpp and
    evaluate_policy take them; the solvers return labels.

    An action's label is column 1 of the first row of its range, truncated toward
    zero. Where two actions of a state share a label, the first is taken.
    """
    if len(labels) != len(index):
        raise ValueError(f"labels has {len(labels)} entries, but the index has "
                         f"{len(index)} states")
    table = np.asarray(table, dtype=np.float64)
    positions = []
    for state, (actions, label) in enumerate(zip(index, labels)):
        state_labels = [int(table[first, ACTION]) for first, _ in actions]
        label = operator.index(label)
        if label not in state_labels:
            raise ValueError(f"labels[{state}] = {label} is not an action label of state "
                             f"{state}, whose labels are {state_labels}")
        positions.append(state_labels.index(label))
    return positions
