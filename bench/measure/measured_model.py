"""A model as the benchmark passes it to the module and to the package: its table and
transition index, the arguments of each kind of call at the benchmark's settings, its
package Model and the package's solves, and its sparse-matrix form for the
baselines."""

import functools
import math

import _zelvane_core as zc
import zelvane_core
from baseline import SparseModel
from settings import GAMMA, LARGE_MODEL_ROWS, MIN_SWEEPS, REPEATS, ROWS_PER_PILOT, SUP_NORM

from measure.timing import timed_size


class MeasuredModel:
    def __init__(self, name, model, pi_solves):
        self.name = name
        self.model = model  # the package's Model, which the package's measurements share
        self.table = model.table
        self.pi_solves = pi_solves
        self.index = zc.build_transition_index(self.table)
        self.rows = self.table.shape[0]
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

    def timed_sweeps(self, call):
        """A number of sweeps for call(sweeps), which returns ns, whose difference from
        twice that number stands out (timed_size), from a pilot of at least MIN_SWEEPS
        sweeps and ROWS_PER_PILOT rows."""
        return timed_size(call, max(MIN_SWEEPS, math.ceil(ROWS_PER_PILOT / self.rows)))

    def fresh_model(self):
        """A package Model of the table, made anew: nothing has swept it yet."""
        return zelvane_core.Model.from_table(self.table)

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


def solve(model, sweeps, theta=0.0, **options):
    """The package's solve of model, a Model, at the benchmark's gamma with the sup
    distance, from zeros, on one thread unless options say otherwise; theta 0 never
    stops early."""
    return zelvane_core.solve(
        model, gamma=GAMMA, theta=theta, max_iter=sweeps, **({"threads": 1} | options)
    )
