"""The sparse-matrix solver that users of the Python MDP toolkits run instead of the
module, made once per model as they make it: a CSR matrix over (state, action) rows
and next states, the expected reward of each (state, action), and where each state's
actions start. A sweep is q = r + gamma * (P @ v), then each state's largest q, by one
of two baselines: "CSR" takes it with numpy's reduceat, "compiled max" with a loop
compiled by numba that also keeps the first best action (left out without numba).
Beside them, policy iteration that solves each evaluation exactly."""

import time

import numpy as np
import scipy.sparse as sparse
import scipy.sparse.linalg as sparse_linalg

try:
    import numba
except ImportError:
    numba = None

NUMBA_VERSION = None if numba is None else numba.__version__


def state_max(q, state_bounds):
    """Each state's largest q over its rows state_bounds[state] to
    state_bounds[state + 1], and the first row that holds it."""
    states = state_bounds.size - 1
    best = np.empty(states)
    best_row = np.empty(states, np.int64)
    for state in range(states):
        first = state_bounds[state]
        top, top_row = q[first], first
        for row in range(first + 1, state_bounds[state + 1]):
            if q[row] > top:
                top, top_row = q[row], row
        best[state] = top
        best_row[state] = top_row
    return best, best_row


compiled_state_max = None if numba is None else numba.njit(state_max)


def compile_state_max():
    """Compiles the state maximum for the arrays of every model, so that no timing
    pays for it."""
    if compiled_state_max is not None:
        compiled_state_max(np.zeros(2), np.array([0, 1, 2], dtype=np.int64))


class SparseModel:
    """The arrays of one model and its baselines, by name: each a sweep, which gives
    each state's largest q and something to find the policy from, and the policy of
    that and the largest q (each state's first best action, as a global action)."""

    def __init__(self, table, index, gamma):
        self.gamma = gamma
        self.states = len(index)
        actions_per_state = [len(actions) for actions in index]
        ranges = sum(actions_per_state)
        lengths = [end - first for actions in index for first, end in actions]
        action_of_row = np.repeat(np.arange(ranges), lengths)
        self.P = sparse.csr_matrix(
            (table[:, 3], (action_of_row, table[:, 2].astype(np.int32))),
            shape=(ranges, self.states),
        )
        self.P.indices = self.P.indices.astype(np.int32)
        self.r = np.bincount(action_of_row, table[:, 3] * table[:, 4], minlength=ranges)
        self.state_starts = np.concatenate(([0], np.cumsum(actions_per_state)[:-1])).astype(
            np.int64
        )
        self.state_bounds = np.append(self.state_starts, ranges)
        self.actions_per_state = np.diff(self.state_bounds)
        self.baselines = {"CSR": (self.reduceat_sweep, self.greedy)}
        if compiled_state_max is not None:
            self.baselines["compiled max"] = (self.compiled_sweep, self.rows_found)

    def q(self, values):
        return self.r + self.gamma * (self.P @ values)

    def reduceat_sweep(self, values):
        q = self.q(values)
        return np.maximum.reduceat(q, self.state_starts), q

    def compiled_sweep(self, values):
        return compiled_state_max(self.q(values), self.state_bounds)

    @staticmethod
    def rows_found(best_rows, _best):
        """The compiled sweep finds each state's first best action itself."""
        return best_rows

    def greedy(self, q, best):
        """The first action of each state with the largest q, as a global action."""
        is_best = q == np.repeat(best, self.actions_per_state)
        candidates = np.where(is_best, np.arange(q.size), q.size)
        return np.minimum.reduceat(candidates, self.state_starts)

    def solve(self, baseline, theta, max_iter):
        """Value iteration from zeros until a sweep changes no value by theta or more:
        the values, the policy and the number of sweeps."""
        sweep, policy = self.baselines[baseline]
        values = np.zeros(self.states)
        for sweeps in range(1, max_iter + 1):  # noqa: B007  (the count is returned after the loop)
            new, found = sweep(values)
            change = np.max(np.abs(new - values))
            values = new
            if theta > change:
                break
        return values, policy(found, values), sweeps

    def exact_policy_iteration(self, theta, max_iter, seconds):
        """Policy iteration with each evaluation solved exactly; stops when the policy
        repeats or its values change by less than theta (actions of equal value can
        swap places from one iteration to the next), or gives up after seconds (then
        returns None for the values). The values and the number of iterations."""
        start = time.monotonic()
        policy = self.state_starts.copy()
        values = np.zeros(self.states)
        identity = sparse.identity(self.states, format="csr")
        for iterations in range(1, max_iter + 1):
            system = (identity - self.gamma * self.P[policy]).tocsc()
            evaluated = sparse_linalg.spsolve(system, self.r[policy])
            best, q = self.reduceat_sweep(evaluated)
            improved = self.greedy(q, best)
            change = np.max(np.abs(evaluated - values))
            values = evaluated
            if np.array_equal(improved, policy) or theta > change:
                return values, iterations
            policy = improved
            if time.monotonic() - start > seconds:
                return None, iterations
        return values, iterations
