"""evaluate_policy(method="solve"): a policy's values from one sparse solve, against a
dense solve of the same equations written here and against the sweeps; at gamma 1,
the values of episodes, and the walks that never end refused by name."""

import numpy as np
import pytest
from machine import MACHINE
from tables import chain_model
from test_package_chain import dense_chain, some_actions
from zelvane_core import Model, evaluate_policy, models, solve

MODELS = {
    "machine": lambda: Model.from_table(MACHINE),
    "random": lambda: models.random_model(n_states=30, n_actions=3, seed=5),
    "grid": lambda: models.gridworld(side=5),
    "car rental": lambda: models.car_rental(max_cars=4, max_move=2),
}


@pytest.mark.parametrize("gamma", [0.0, 0.5, 0.9, 0.999])
@pytest.mark.parametrize("make_model", MODELS.values(), ids=MODELS.keys())
def test_values_solve_the_policys_equations(make_model, gamma):
    model = make_model()
    actions = some_actions(model, 4)
    transitions, rewards = dense_chain(model, actions)
    expected = np.linalg.solve(np.eye(model.n_states) - gamma * transitions, rewards)

    solved = evaluate_policy(model, actions, gamma=gamma, method="solve")
    # Rounding errors grow with the condition number of I - gamma P, at most about
    # (1 + gamma) / (1 - gamma).
    scale = np.abs(expected).max() / (1.0 - gamma)
    np.testing.assert_allclose(solved.values, expected, rtol=0, atol=1e-13 * scale)
    assert solved.actions.tolist() == actions.tolist()
    assert solved.labels.tolist() == model.labels_of(actions).tolist()
    assert (solved.n_iter, solved.converged, solved.method) == (1, True, "evaluate_policy")
    assert solved.arguments == {"gamma": gamma, "method": "solve"}


@pytest.mark.parametrize("make_model", MODELS.values(), ids=MODELS.keys())
def test_values_are_where_the_sweeps_converge(make_model):
    model = make_model()
    actions = some_actions(model, 6)
    swept = evaluate_policy(model, actions, gamma=0.9, theta=1e-12, max_iter=100_000)
    solved = evaluate_policy(model, actions, gamma=0.9, method="solve")
    # Sweeps stopped below theta are within theta * gamma / (1 - gamma) of the values.
    np.testing.assert_allclose(solved.values, swept.values, rtol=0, atol=1e-10)
    assert solved.labels.tolist() == swept.labels.tolist()


def test_at_gamma_1_the_gamblers_values_are_its_chances():
    gambler = models.gamblers_problem()
    best = solve(gambler, gamma=1.0, theta=1e-13, max_iter=10_000)
    solved = evaluate_policy(gambler, best.actions, gamma=1.0, method="solve")
    transitions, rewards = dense_chain(gambler, best.actions)
    playing = np.arange(1, 100)  # the game goes on from these
    expected = np.linalg.solve(np.eye(99) - transitions[np.ix_(playing, playing)], rewards[playing])
    np.testing.assert_allclose(solved.values[playing], expected, rtol=1e-12)
    assert solved.values[0] == solved.values[100] == 0.0
    assert solved.values[50] == pytest.approx(0.4, abs=1e-14)
    np.testing.assert_allclose(solved.values, best.values, rtol=0, atol=1e-10)


def test_at_gamma_1_closed_classes_that_pay_nothing_are_worth_0():
    # From 0: to the loop 1 <-> 2 (reward 1) or to state 3 (reward 2); the loop pays
    # nothing, and neither does 3, whose two rows pay +1 and -1 half the time each.
    model = chain_model(
        [
            [(1, 0.5, 1.0), (3, 0.5, 2.0)],
            [(2, 1.0, 0.0)],
            [(1, 1.0, 0.0)],
            [(3, 0.5, 1.0), (3, 0.5, -1.0)],
        ]
    )
    solved = evaluate_policy(model, [0, 0, 0, 0], gamma=1.0, method="solve")
    assert solved.values.tolist() == [1.5, 0.0, 0.0, 0.0]


@pytest.mark.parametrize(
    "model, actions, message",
    [
        (models.forest(), [0, 0, 0], "states 0, 1, 2, which pay (state 2: expected reward 4.0)"),
        # Only the loop 2 <-> 3 goes on paying; 0 may leave for it or for 1, which ends.
        (
            chain_model(
                [
                    [(1, 0.5, 0.0), (2, 0.5, 0.0)],
                    [(1, 1.0, 0.0)],
                    [(3, 1.0, 0.0)],
                    [(2, 1.0, -0.5)],
                ]
            ),
            [0] * 4,
            "states 2, 3, which pay (state 3: expected reward -0.5)",
        ),
        (
            models.random_model(n_states=9, n_actions=1, rows_per_action=9, seed=1),
            [0] * 9,
            "states 0, 1, 2, 3, 4, ..., which pay",
        ),
    ],
    ids=["forest", "one of two ends pays", "many states"],
)
def test_at_gamma_1_a_walk_that_never_ends_and_pays_is_refused(model, actions, message):
    # The message is checked below, part by part.
    with pytest.raises(ValueError) as refused:  # noqa: PT011
        evaluate_policy(model, actions, gamma=1.0, method="solve")
    assert str(refused.value).startswith(
        "gamma is 1, but these actions keep the walk for ever among the recurrent "
    )
    assert message in str(refused.value)
    assert "\n" not in str(refused.value)


@pytest.mark.parametrize(
    "given, shown",
    [
        ({"theta": 1e-8}, "1e-08"),
        ({"max_iter": 100}, "100"),
        ({"norm": "sup"}, "'sup'"),
        ({"v_init": [0.0, 0.0]}, r"\[0\.0, 0\.0\] \(list\)"),
        ({"progress": True}, "True"),
    ],
    ids=["theta", "max_iter", "norm", "v_init", "progress"],
)
def test_a_solve_refuses_the_arguments_of_the_sweeps(given, shown):
    (name,) = given
    with pytest.raises(ValueError, match=rf"^{name} is for method='sweeps' only; got {shown} with"):
        evaluate_policy(Model.from_table(MACHINE), [0, 0], gamma=0.9, method="solve", **given)


@pytest.mark.parametrize(
    "given, error, message",
    [
        ({"max_iter": 10}, TypeError, "theta is needed with method='sweeps', the default"),
        ({"theta": 1e-8}, TypeError, "max_iter is needed with method='sweeps', the default"),
        (
            {"method": "exact"},
            ValueError,
            "method must be one of 'sweeps', 'solve'; got 'exact'",
        ),
    ],
    ids=["no_theta", "no_max_iter", "unknown_method"],
)
def test_the_sweeps_still_need_their_arguments(given, error, message):
    with pytest.raises(error, match=f"^{message}$"):
        evaluate_policy(Model.from_table(MACHINE), [0, 0], gamma=0.9, **given)
