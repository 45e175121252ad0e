"""A model as the benchmark passes it to the module: its table and transition index,
the arguments of each kind of call at the benchmark's settings, and its sparse-matrix
form for the baselines."""

import functools

import _zelvane_core as zc
from baseline import SparseModel
from settings import GAMMA, LARGE_MODEL_ROWS, REPEATS, SUP_NORM


class MeasuredModel:
    def __init__(self, name, table, pi_solves):
        self.name = name
        self.table = table
        self.pi_solves = pi_solves
        self.index = zc.build_transition_index(table)
        self.rows = table.shape[0]
        self.states = len(self.index)
        self.ranges = sum(len(actions) for actions in self.index)
        self.v_init = [0.0] * self.states
        self.policy_init = [0] * self.states
        self.repeats = REPEATS if self.rows < LARGE_MODEL_ROWS else 2

    @functools.cached_property
    def sparse(self):
        return SparseModel(self.table, self.index, GAMMA)

    def facts(self):
        """What the report says of the model itself."""
        return {
            "name": self.name,
            "rows": self.rows,
            "states": self.states,
            "ranges": self.ranges,
            "table_bytes": self.table.nbytes,
        }

    def planner_args(self, sweeps, theta=-1.0):
        return (self.table, self.index, self.states, GAMMA, theta, self.v_init, sweeps, SUP_NORM)

    def pi_args(self, iterations, theta=-1.0):
        return (
            self.table,
            self.index,
            self.states,
            GAMMA,
            theta,
            self.v_init,
            self.policy_init,
            iterations,
            SUP_NORM,
        )

    def learner_args(self, steps):
        return (self.table, self.index, self.states, GAMMA, 0.1, 0.1, 0, steps, 7)
