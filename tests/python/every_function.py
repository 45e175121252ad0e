"""Calls of each of the nine module functions on one small model: calls that
return, and calls that raise from each place a call can fail (argument conversion
after the table was converted, the table's shape, the core's checks)."""

from dataclasses import dataclass

import _zelvane_core as zc
import numpy as np
from tables import table_of

# Two states with two actions each, labelled out of order; state 0's first action
# has two rows, and one reward is negative, so that every column is read.
TABLE = table_of(
    [
        {3: [(1, 0.5, 1.0), (0, 0.5, 0.0)], 5: [(1, 1.0, 0.25)]},
        {2: [(0, 1.0, 2.0)], 4: [(1, 1.0, -1.0)]},
    ]
)
INDEX = [[(0, 2), (2, 3)], [(3, 4), (4, 5)]]
V_INIT = [0.0, 0.5]
POLICY_INIT = [1, 0]
X = [1.0, 5.0, float("nan")]
Y = [2.0, 2.0, 0.0]

ONE_DIMENSIONAL = np.zeros(5)
FLOAT_PAIRS = [[(0.0, 1.0)]]
# Converted into a new array that the refused call must free.
NESTED_LIST = TABLE.tolist()


@dataclass(frozen=True)
class Call:
    function: object
    args: tuple

    def __call__(self):
        return self.function(*self.args)

    def __str__(self):
        return self.function.__name__


def value_iteration_args(*, index=INDEX, v_init=V_INIT, table=TABLE):
    return (table, index, 2, 0.9, 1e-8, v_init, 500, 1)


def learner_args(*, index=INDEX, start_state=0, table=TABLE):
    return (table, index, 2, 0.9, 0.1, 0.5, start_state, 2000, 7)


def policy_iteration_args(*, index=INDEX, policy_init=POLICY_INIT, table=TABLE):
    return (table, index, 2, 0.9, 1e-8, V_INIT, policy_init, 500, 1)


RETURNING = [
    Call(zc.build_transition_index, (TABLE,)),
    Call(zc.vi_cpp, value_iteration_args()),
    Call(zc.vigs_cpp, value_iteration_args()),
    Call(zc.pi_cpp, policy_iteration_args()),
    Call(zc.qlearning_cpp, learner_args()),
    Call(zc.sarsa_cpp, learner_args()),
    Call(zc.sup_norm, (X, Y)),
    Call(zc.relative_sup_norm, (X, Y)),
    Call(zc.euclidean_norm, (X, Y)),
]

# (call, the exception it raises)
RAISING = [
    (Call(zc.build_transition_index, (ONE_DIMENSIONAL,)), ValueError),
    (Call(zc.build_transition_index, (np.full((2, 5), np.nan),)), ValueError),
    (Call(zc.vi_cpp, value_iteration_args(index=FLOAT_PAIRS, table=NESTED_LIST)), TypeError),
    (Call(zc.vi_cpp, value_iteration_args(v_init=[0.0])), ValueError),
    (Call(zc.vigs_cpp, value_iteration_args(table=ONE_DIMENSIONAL)), IndexError),
    (Call(zc.vigs_cpp, value_iteration_args(index=[[(0, 9)], [(0, 1)]])), ValueError),
    (Call(zc.pi_cpp, policy_iteration_args(policy_init=[0, 2])), ValueError),
    (Call(zc.pi_cpp, policy_iteration_args(index=FLOAT_PAIRS, table=NESTED_LIST)), TypeError),
    (Call(zc.qlearning_cpp, learner_args(start_state=2)), ValueError),
    (Call(zc.qlearning_cpp, learner_args(table=ONE_DIMENSIONAL)), IndexError),
    (Call(zc.sarsa_cpp, learner_args(index=[[], [(2, 3)]])), ValueError),
    (Call(zc.sarsa_cpp, learner_args(index=FLOAT_PAIRS, table=NESTED_LIST)), TypeError),
    (Call(zc.sup_norm, ([1.0], Y)), ValueError),
    (Call(zc.relative_sup_norm, (X, "y")), TypeError),
    (Call(zc.euclidean_norm, ([1.0], Y)), ValueError),
]
