"""Every function that takes the table returns, for the same cells in any memory
layout, the bits it returns for a C-contiguous copy: the binding passes a float64
view's memory and strides as they are, the core's dense and strided readers read
the same cells, and any other input is converted to the same values first."""

import _zelvane_core as zc
import numpy as np
import pytest
from every_function import INDEX, TABLE
from exact import exact
from layouts import CONVERTED, IN_PLACE, LAYOUTS
from random_models import random_model
from solvers import plan


def planners_on_a_regular_model():
    table, index = random_model(
        np.random.default_rng(7), 8, actions=3, successors=3, labels=[4, 1, 9]
    )
    args = (index, 8, 0.9, 1e-9, [0.5] * 8, 200, 1, [2, 0, 1, 2, 0, 1, 2, 0])
    return table, {
        planner.__name__: lambda t, planner=planner: plan(planner, t, *args)
        for planner in (zc.vi_cpp, zc.vigs_cpp, zc.pi_cpp)
    }


def learners_on_a_rough_model():
    rng = np.random.default_rng(9)
    table, index = random_model(rng, 5, actions=(1, 3), successors=(1, 3), rough=True)
    args = (index, 5, 0.9, 0.1, 0.3, 0, 2000, 17)
    return table, {
        learner.__name__: lambda t, learner=learner: learner(t, *args)
        for learner in (zc.qlearning_cpp, zc.sarsa_cpp)
    }


def index_of_returning_states_and_labels():
    """Only columns 0 and 1 are read; state 0 comes back after state 1, and label 7
    runs over two rows."""
    table = np.zeros((7, 5))
    table[:, 0] = [0, 0, 1, 1, 1, 0, 2]
    table[:, 1] = [0, 1, 7, 7, 1, 1, 3]
    table[:, 3] = 1.0
    return table, {"build_transition_index": zc.build_transition_index}


def solvers_on_two_states():
    """The small model of every_function.py; the planners stop by each of the
    three distances, and the learners start in each state."""
    return TABLE, {
        "vi_cpp": lambda t: zc.vi_cpp(t, INDEX, 2, 0.9, 1e-6, [0.0, 0.0], 500, 1),
        "vigs_cpp": lambda t: zc.vigs_cpp(t, INDEX, 2, 0.9, 1e-6, [0.0, 0.0], 500, 0),
        "pi_cpp": lambda t: zc.pi_cpp(t, INDEX, 2, 0.9, 1e-6, [0.0, 0.0], [1, 1], 500, 2),
        "qlearning_cpp": lambda t: zc.qlearning_cpp(t, INDEX, 2, 0.9, 0.1, 0.5, 0, 300, 11),
        "sarsa_cpp": lambda t: zc.sarsa_cpp(t, INDEX, 2, 0.9, 0.1, 0.5, 1, 300, 11),
    }


def every_function_on_infinite_and_tied_rewards(seed):
    """A rough model of up to 29 states with up to six actions of up to five rows;
    four rewards in five are -1, 0, 2.5 or infinite."""
    rng = np.random.default_rng(seed)
    n_states = int(rng.integers(2, 30))
    table, index = random_model(rng, n_states, actions=(1, 6), successors=(1, 5), rough=True)
    replaced = rng.random(len(table)) < 0.8
    table[replaced, 4] = rng.choice([-1.0, 0.0, 2.5, np.inf], size=replaced.sum())
    v_init = rng.normal(size=n_states).tolist()
    policy_init = [int(rng.integers(0, len(ranges))) for ranges in index]
    value_iteration_args = (index, n_states, 0.9, 1e-9, v_init, 40, 2)
    learner_args = (index, n_states, 0.9, 0.05, 0.2, 0, 2000, seed)
    return table, {
        "build_transition_index": zc.build_transition_index,
        "vi_cpp": lambda t: zc.vi_cpp(t, *value_iteration_args),
        "vigs_cpp": lambda t: zc.vigs_cpp(t, *value_iteration_args),
        "pi_cpp": lambda t: zc.pi_cpp(t, index, n_states, 0.9, 1e-9, v_init, policy_init, 10, 0),
        "qlearning_cpp": lambda t: zc.qlearning_cpp(t, *learner_args),
        "sarsa_cpp": lambda t: zc.sarsa_cpp(t, *learner_args),
    }


# name: (table, {function name: the call of that function on a table})
CASES = {
    "planners-on-a-regular-model": planners_on_a_regular_model(),
    "learners-on-a-rough-model": learners_on_a_rough_model(),
    "index-of-returning-states-and-labels": index_of_returning_states_and_labels(),
    "solvers-on-two-states": solvers_on_two_states(),
    **{
        f"every-function-on-infinite-and-tied-rewards-{seed}": (
            every_function_on_infinite_and_tied_rewards(seed)
        )
        for seed in range(4)
    },
}


def outcomes(table, calls):
    return {name: exact(call(table)) for name, call in calls.items()}


@pytest.mark.parametrize("layout", LAYOUTS.values(), ids=LAYOUTS.keys())
@pytest.mark.parametrize("case", CASES.values(), ids=CASES.keys())
def test_a_layout_gives_the_bits_of_a_contiguous_copy(case, layout):
    table, calls = case
    shown = layout(table)
    np.testing.assert_array_equal(np.asarray(shown, dtype=np.float64), table)
    assert outcomes(shown, calls) == outcomes(np.ascontiguousarray(table), calls)


PLAIN = np.arange(15.0).reshape(3, 5)


@pytest.mark.parametrize("layout", IN_PLACE.values(), ids=IN_PLACE.keys())
def test_a_layout_read_in_place_is_float64_but_not_plain(layout):
    """Plain is C-contiguous, aligned and writable: the layout must differ in one
    of these, or a test with it would only repeat the contiguous call."""
    shown = layout(PLAIN)
    assert shown.dtype == np.float64
    assert not (shown.flags.c_contiguous and shown.flags.aligned and shown.flags.writeable)
    np.testing.assert_array_equal(shown, PLAIN)


@pytest.mark.parametrize("layout", CONVERTED.values(), ids=CONVERTED.keys())
def test_a_converted_layout_is_no_float64_array(layout):
    shown = layout(PLAIN)
    assert not (isinstance(shown, np.ndarray) and shown.dtype == np.float64)
    np.testing.assert_array_equal(np.asarray(shown, dtype=np.float64), PLAIN)


def test_the_table_is_read_in_place():
    """A broadcast view of 2**31 - 1 rows would need 80 GiB as a copy; the solvers
    read only the rows of the index, in place."""
    row = np.array([0.0, 3.0, 0.0, 0.5, 1.0])
    index = [[(5, 7), (9, 10)]]

    def outcomes_on(table):
        planner = (table, index, 1, 0.5, -1.0, [0.0], 3, 1)
        learner = (table, index, 1, 0.5, 0.1, 0.5, 0, 100, 7)
        return [
            zc.vi_cpp(*planner),
            zc.vigs_cpp(*planner),
            zc.pi_cpp(table, index, 1, 0.5, -1.0, [0.0], [1], 3, 1),
            zc.qlearning_cpp(*learner),
            zc.sarsa_cpp(*learner),
        ]

    huge = np.broadcast_to(row, (2**31 - 1, 5))
    assert outcomes_on(huge) == outcomes_on(np.tile(row, (11, 1)))
