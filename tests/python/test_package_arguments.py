"""Every argument of zelvane_core that is wrong is refused before the module is
called, in one or two lines that name it, show what it got and say what it needs."""

import _zelvane_core as zc
import numpy as np
import pytest
import zelvane_core
from machine import MACHINE
from zelvane_core import (
    Model,
    action_values,
    evaluate_policy,
    greedy,
    learn,
    simulate,
    solve,
    solve_average_reward,
    solve_finite_horizon,
)

SOLVE = {"gamma": 0.9, "theta": 1e-8, "max_iter": 100}
EPSILON = {"gamma": 0.9, "epsilon": 0.1, "max_iter": 100}
AVERAGE = {"theta": 1e-8, "max_iter": 100}
PATH = {"start_state": 0, "n_steps": 10, "seed": 1}
LEARN = {"gamma": 0.9, "alpha": 0.1, "epsilon_min": 0.05, "n_steps": 100, "seed": 1}
EVALUATE = {"gamma": 0.9, "theta": 1e-8, "max_iter": 100}


@pytest.fixture(scope="module")
def machine():
    return Model.from_table(MACHINE)


@pytest.fixture
def core_untouched(monkeypatch):
    """Every function of the module, and every run of the package's engine, fails the
    test."""

    def called(*_args):
        raise AssertionError("the module or the engine was called")

    for name in [name for name in dir(zc) if not name.startswith("_")]:
        monkeypatch.setattr(zc, name, called)
    prepared = zelvane_core._engine.PreparedModel
    for name in [name for name in dir(prepared) if not name.startswith("_")]:
        if callable(getattr(prepared, name)) and name not in ("index", "actions"):
            monkeypatch.setattr(prepared, name, called)


def with_(base, **changed):
    return {**base, **changed}


CASES = [
    # solve
    (
        lambda _: solve(MACHINE, **SOLVE),
        TypeError,
        (
            r"model must be a zelvane_core\.Model \(Model\.from_table\(table\) makes one\); "
            r"got an array of shape \(4, 5\) and dtype float64"
        ),
        "solve_model_table",
    ),
    (
        lambda m: solve(m, **with_(SOLVE, gamma=1.5)),
        ValueError,
        r"^gamma must be a number in \[0, 1\]; got 1\.5$",
        "solve_gamma_above_1",
    ),
    (
        lambda m: solve(m, **with_(SOLVE, gamma=None)),
        TypeError,
        r"^gamma must be a number in \[0, 1\]; got None \(NoneType\)$",
        "solve_gamma_none",
    ),
    (
        lambda m: solve(m, **with_(SOLVE, gamma=True)),
        TypeError,
        r"^gamma must be a number in \[0, 1\]; got True$",
        "solve_gamma_bool",
    ),
    (
        lambda m: solve(m, method="value_iteration", **SOLVE),
        ValueError,
        r"^method must be one of 'vi', 'vigs', 'pi', 'mpi'; got 'value_iteration'$",
        "solve_method",
    ),
    (
        lambda m: solve(m, **with_(SOLVE, theta=-1e-8)),
        ValueError,
        r"^theta must be a number >= 0; got -1e-08$",
        "solve_theta_negative",
    ),
    (
        lambda m: solve(m, **with_(SOLVE, theta=float("nan"))),
        ValueError,
        r"^theta must be a number >= 0; got nan$",
        "solve_theta_nan",
    ),
    (
        lambda m: solve(m, **with_(SOLVE, theta="1e-8")),
        TypeError,
        r"^theta must be a number >= 0; got '1e-8'$",
        "solve_theta_string",
    ),
    (
        lambda m: solve(m, norm=1, **SOLVE),
        ValueError,
        r"^norm must be one of 'relative', 'sup', 'euclidean'; got 1$",
        "solve_norm_code",
    ),
    (
        lambda m: solve(m, **with_(SOLVE, max_iter=1e3)),
        TypeError,
        r"^max_iter must be a whole number >= 1; got 1000\.0$",
        "solve_max_iter_float",
    ),
    (
        lambda m: solve(m, **with_(SOLVE, max_iter=0)),
        ValueError,
        r"^max_iter must be a whole number >= 1; got 0$",
        "solve_max_iter_zero",
    ),
    (
        lambda m: solve(m, **with_(SOLVE, max_iter=2**31)),
        ValueError,
        (
            r"^max_iter must be a whole number >= 1, at most 2147483647: the module counts "
            r"in 32 bits; got 2147483648$"
        ),
        "solve_max_iter_too_large",
    ),
    (
        lambda m: solve(m, v_init=[0.0], **SOLVE),
        ValueError,
        r"^v_init must be 2 finite numbers, one per state; got \[0\.0\] \(list\)$",
        "solve_v_init_short",
    ),
    (
        lambda m: solve(m, v_init=[0.0, np.inf], **SOLVE),
        ValueError,
        r"^v_init must be 2 finite numbers, one per state; got v_init\[1\] = inf$",
        "solve_v_init_infinite",
    ),
    (
        lambda m: solve(m, v_init="zeros", **SOLVE),
        TypeError,
        r"^v_init must be 2 finite numbers, one per state; got 'zeros'$",
        "solve_v_init_string",
    ),
    (
        lambda m: solve(m, policy_init=[0, 0], **SOLVE),
        ValueError,
        r"^policy_init is for method='pi' only; got one with method='vi'$",
        "solve_policy_init_without_pi",
    ),
    (
        lambda m: solve(m, method="pi", policy_init=[2, 0], **SOLVE),
        ValueError,
        (
            r"^policy_init\[0\] = 2 is not an action position of state 0, which has 2 action\(s\): "
            r"it needs one in \[0, 2\)$"
        ),
        "solve_policy_init_label_for_position",
    ),
    (
        lambda m: solve(m, method="pi", policy_init=[0.5, 0], **SOLVE),
        ValueError,
        (
            r"^policy_init must be 2 action positions, one per state, each from 0; "
            r"got policy_init\[0\] = 0\.5$"
        ),
        "solve_policy_init_fraction",
    ),
    (
        lambda m: solve(m, progress="yes", **SOLVE),
        TypeError,
        r"^progress must be True or False; got 'yes'$",
        "solve_progress_string",
    ),
    (
        lambda m: solve(m, method="pi", progress=True, **SOLVE),
        ValueError,
        r"^progress=True needs method 'vi' or 'vigs'",
        "solve_progress_with_pi",
    ),
    (
        lambda m: solve(m, 0.9, 1e-8, 100),
        TypeError,
        r"takes 1 positional argument but 4 were given",
        "solve_positional",
    ),
    # solve: modified policy iteration and epsilon
    (
        lambda m: solve(m, evaluation_sweeps=2, **SOLVE),
        ValueError,
        r"^evaluation_sweeps is for method='mpi' only; got 2 with method='vi'$",
        "solve_evaluation_sweeps_without_mpi",
    ),
    (
        lambda m: solve(m, method="mpi", evaluation_sweeps=-1, **SOLVE),
        ValueError,
        r"^evaluation_sweeps must be a whole number >= 0; got -1$",
        "solve_evaluation_sweeps_negative",
    ),
    (
        lambda m: solve(m, method="mpi", evaluation_sweeps=2.0, **SOLVE),
        TypeError,
        r"^evaluation_sweeps must be a whole number >= 0; got 2\.0$",
        "solve_evaluation_sweeps_float",
    ),
    (
        lambda m: solve(m, method="mpi", progress=True, **SOLVE),
        ValueError,
        r"^progress=True needs method 'vi' or 'vigs', whose sweeps it shows; got method='mpi'$",
        "solve_progress_with_mpi",
    ),
    (
        lambda m: solve(m, theta=1e-8, **EPSILON),
        TypeError,
        (
            r"^give exactly one of theta \(the stopping distance\) and epsilon \(the policy's "
            r"largest shortfall\); got theta=1e-08, epsilon=0\.1$"
        ),
        "solve_theta_and_epsilon",
    ),
    (
        lambda m: solve(m, gamma=0.9, max_iter=100),
        TypeError,
        r"^give exactly one of theta .*; got theta=None, epsilon=None$",
        "solve_neither_theta_nor_epsilon",
    ),
    (
        lambda m: solve(m, **with_(EPSILON, epsilon=-0.1)),
        ValueError,
        r"^epsilon must be a number >= 0; got -0\.1$",
        "solve_epsilon_negative",
    ),
    (
        lambda m: solve(m, method="pi", **EPSILON),
        ValueError,
        r"^epsilon is for method 'vi', 'vigs' or 'mpi'; got method='pi'$",
        "solve_epsilon_with_pi",
    ),
    (
        lambda m: solve(m, norm="euclidean", **EPSILON),
        ValueError,
        r"^epsilon bounds the sup distance: it needs norm='sup'; got 'euclidean'$",
        "solve_epsilon_with_euclidean",
    ),
    (
        lambda m: solve(m, **with_(EPSILON, gamma=1.0)),
        ValueError,
        r"^epsilon needs gamma < 1, which bounds the values; got gamma 1\.0$",
        "solve_epsilon_at_gamma_1",
    ),
    # solve_finite_horizon
    (
        lambda _: solve_finite_horizon(MACHINE, horizon=1),
        TypeError,
        r"^model must be a zelvane_core\.Model",
        "finite_horizon_model_table",
    ),
    (
        lambda m: solve_finite_horizon(m, horizon=-1),
        ValueError,
        r"^horizon must be a whole number >= 0; got -1$",
        "finite_horizon_negative",
    ),
    (
        lambda m: solve_finite_horizon(m, horizon=3.0),
        TypeError,
        r"^horizon must be a whole number >= 0; got 3\.0$",
        "finite_horizon_float",
    ),
    (
        lambda m: solve_finite_horizon(m, horizon=3, gamma=1.5),
        ValueError,
        r"^gamma must be a number in \[0, 1\]; got 1\.5$",
        "finite_horizon_gamma",
    ),
    (
        lambda m: solve_finite_horizon(m, horizon=3, terminal_values=[0.0]),
        ValueError,
        r"^terminal_values must be 2 numbers, one per state; got \[0\.0\] \(list\)$",
        "finite_horizon_terminal_short",
    ),
    (
        lambda m: solve_finite_horizon(m, horizon=3, terminal_values=[-np.inf, np.nan]),
        ValueError,
        (
            r"^terminal_values must be numbers, -inf and inf among them, not NaN; "
            r"got terminal_values\[1\] = nan$"
        ),
        "finite_horizon_terminal_nan",
    ),
    (
        lambda m: solve_finite_horizon(m, horizon=3, threads=0),
        ValueError,
        r"^threads must be a whole number >= 1; got 0$",
        "finite_horizon_threads",
    ),
    # solve_average_reward
    (
        lambda _: solve_average_reward(MACHINE, **AVERAGE),
        TypeError,
        r"^model must be a zelvane_core\.Model",
        "average_reward_model_table",
    ),
    (
        lambda m: solve_average_reward(m, **with_(AVERAGE, theta=float("nan"))),
        ValueError,
        r"^theta must be a number >= 0; got nan$",
        "average_reward_theta_nan",
    ),
    (
        lambda m: solve_average_reward(m, **with_(AVERAGE, max_iter=0)),
        ValueError,
        r"^max_iter must be a whole number >= 1; got 0$",
        "average_reward_max_iter",
    ),
    (
        lambda m: solve_average_reward(m, reference_state=2, **AVERAGE),
        ValueError,
        r"^reference_state must be a whole number in \[0, 1\]; got 2$",
        "average_reward_reference_state",
    ),
    # simulate
    (
        lambda _: simulate(MACHINE, [0, 0], **PATH),
        TypeError,
        r"^model must be a zelvane_core\.Model",
        "simulate_model_table",
    ),
    (
        lambda m: simulate(m, [0, 1], **PATH),
        ValueError,
        r"^actions\[1\] = 1 is not an action position of state 1, which has 1 action\(s\)",
        "simulate_position",
    ),
    (
        lambda m: simulate(m, [0, 0], **with_(PATH, start_state=2)),
        ValueError,
        r"^start_state must be a whole number in \[0, 1\]; got 2$",
        "simulate_start_state",
    ),
    (
        lambda m: simulate(m, [0, 0], **with_(PATH, n_steps=-1)),
        ValueError,
        r"^n_steps must be a whole number >= 0; got -1$",
        "simulate_n_steps",
    ),
    (
        lambda m: simulate(m, [0, 0], **with_(PATH, seed=2**32)),
        ValueError,
        r"^seed must be a whole number in \[0, 4294967295\]; got 4294967296$",
        "simulate_seed_large",
    ),
    (
        lambda m: simulate(m, [0, 0], **with_(PATH, seed=1.0)),
        TypeError,
        r"^seed must be a whole number in \[0, 4294967295\]; got 1\.0$",
        "simulate_seed_float",
    ),
    # learn
    (
        lambda m: learn(m, method="qlearning", **LEARN),
        ValueError,
        r"^method must be one of 'q_learning', 'sarsa'; got 'qlearning'$",
        "learn_method",
    ),
    (
        lambda m: learn(m, **with_(LEARN, alpha=1.5)),
        ValueError,
        r"^alpha must be a number in \[0, 1\]; got 1\.5$",
        "learn_alpha",
    ),
    (
        lambda m: learn(m, **with_(LEARN, epsilon_min=-0.1)),
        ValueError,
        r"^epsilon_min must be a number in \[0, 1\]; got -0\.1$",
        "learn_epsilon_min",
    ),
    (
        lambda m: learn(m, **with_(LEARN, n_steps=-1)),
        ValueError,
        r"^n_steps must be a whole number >= 0; got -1$",
        "learn_n_steps_negative",
    ),
    (
        lambda m: learn(m, **with_(LEARN, n_steps=1e6)),
        TypeError,
        r"^n_steps must be a whole number >= 0; got 1000000\.0$",
        "learn_n_steps_float",
    ),
    (
        lambda m: learn(m, **with_(LEARN, seed=-1)),
        ValueError,
        r"^seed must be a whole number in \[0, 4294967295\]; got -1$",
        "learn_seed_negative",
    ),
    (
        lambda m: learn(m, **with_(LEARN, seed=2**32)),
        ValueError,
        r"^seed must be a whole number in \[0, 4294967295\]; got 4294967296$",
        "learn_seed_large",
    ),
    (
        lambda m: learn(m, start_state=2, **LEARN),
        ValueError,
        r"^start_state must be a whole number in \[0, 1\]; got 2$",
        "learn_start_state",
    ),
    # the policy tools
    (
        lambda m: action_values(m, [1.0, 2.0, 3.0], gamma=0.9),
        ValueError,
        r"^values must be 2 numbers, one per state; got \[1\.0, 2\.0, 3\.0\] \(list\)$",
        "action_values_values",
    ),
    (
        lambda m: greedy(m, [1.0, 2.0], gamma=2),
        ValueError,
        r"^gamma must be a number in \[0, 1\]; got 2\.0$",
        "greedy_gamma",
    ),
    (
        lambda m: evaluate_policy(m, [0, 1], **EVALUATE),
        ValueError,
        (
            r"^actions\[1\] = 1 is not an action position of state 1, which has 1 action\(s\): "
            r"it needs one in \[0, 1\)$"
        ),
        "evaluate_policy_position",
    ),
    (
        lambda m: evaluate_policy(m, [0], **EVALUATE),
        ValueError,
        r"^actions must be 2 action positions, one per state, each from 0; got \[0\] \(list\)$",
        "evaluate_policy_length",
    ),
    (
        lambda m: evaluate_policy(m, [0, 0], **with_(EVALUATE, norm="max")),
        ValueError,
        r"^norm must be one of 'relative', 'sup', 'euclidean'; got 'max'$",
        "evaluate_policy_norm",
    ),
    # the model
    (
        lambda m: m.with_restarts(start=5),
        ValueError,
        r"^start must be a whole number in \[0, 1\]; got 5$",
        "with_restarts_start",
    ),
    (
        lambda m: m.with_restarts(terminal=[3]),
        ValueError,
        r"^terminal must be states in \[0, 2\); got terminal\[0\] = 3$",
        "with_restarts_terminal",
    ),
    (
        lambda m: m.positions_of([0, 0]),
        ValueError,
        r"^labels\[1\] = 0 is not an action label of state 1, whose labels are \[2\]$",
        "positions_of_label",
    ),
    (
        lambda _: Model.from_arrays([0, 1], [0, 0], [1, 0], [1.0, 1.0], [0.0]),
        ValueError,
        (
            r"^the five arrays must be equally long; got lengths states 2, actions 2, "
            r"next_states 2, probabilities 2, rewards 1$"
        ),
        "from_arrays_lengths",
    ),
    (
        lambda _: Model.from_arrays([0, 1], [0, 0], [1, 0], np.ones(2, np.float32), [0, 0]),
        ValueError,
        r"^probabilities has dtype float32, whose 0\.1 is not 0\.1: build it in float64$",
        "from_arrays_float32",
    ),
    (
        lambda _: Model.from_gymnasium("FrozenLake-v1"),
        TypeError,
        r"^env must be a gymnasium environment whose env\.unwrapped\.P maps",
        "from_gymnasium_name",
    ),
    (
        lambda _: Model.from_table(MACHINE, n_states=2.0),
        TypeError,
        r"^n_states must be a whole number >= 1; got 2\.0$",
        "from_table_n_states",
    ),
    (
        lambda _: Model.from_table(MACHINE, n_states=10**10),
        ValueError,
        (
            r"^n_states must be a whole number >= 1, at most 2147483647: the module counts "
            r"in 32 bits; got 10000000000$"
        ),
        "from_table_n_states_beyond_32_bits",
    ),
    (
        lambda _: Model.from_gymnasium(None, episodic="yes"),
        TypeError,
        r"^episodic must be True or False; got 'yes'$",
        "from_gymnasium_episodic",
    ),
]


@pytest.mark.usefixtures("core_untouched")
@pytest.mark.parametrize(
    "call, error, message", [case[:3] for case in CASES], ids=[case[3] for case in CASES]
)
def test_a_wrong_argument_is_refused_before_the_module_is_called(machine, call, error, message):
    with pytest.raises(error, match=message) as refused:
        call(machine)
    assert len(str(refused.value).splitlines()) <= 2


def test_the_module_itself_still_refuses_keywords_with_its_own_type_error():
    with pytest.raises(TypeError, match="incompatible function arguments"):
        zc.build_transition_index(transition_matrix=MACHINE)
