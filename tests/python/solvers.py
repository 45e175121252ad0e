"""The module's five solvers as test parameters, the three planners and the two
learners, and one call for any planner."""

import _zelvane_core as zc
import pytest

PLANNERS = [
    pytest.param(zc.vi_cpp, id="vi"),
    pytest.param(zc.vigs_cpp, id="vigs"),
    pytest.param(zc.pi_cpp, id="pi"),
]
VALUE_ITERATIONS = PLANNERS[:2]
LEARNERS = [
    pytest.param(zc.qlearning_cpp, id="qlearning"),
    pytest.param(zc.sarsa_cpp, id="sarsa"),
]


def plan(planner, table, index, n_states, gamma, theta, v_init, max_iter, norm, policy_init=None):
    """Calls any planner; policy iteration starts at position 0 in every state
    unless policy_init tells otherwise, and value iteration takes no policy."""
    if planner is zc.pi_cpp:
        if policy_init is None:
            policy_init = [0] * n_states
        return planner(table, index, n_states, gamma, theta, v_init, policy_init, max_iter, norm)
    return planner(table, index, n_states, gamma, theta, v_init, max_iter, norm)
