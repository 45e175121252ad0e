"""zelvane_core.models: each model against its description, built or solved again
here by plain loops and dense solves, and the values known of it."""

import itertools
import math

import numpy as np
import pytest
from zelvane_core import evaluate_policy, models, solve


def dense_values(transitions, rewards, gamma):
    return np.linalg.solve(np.eye(len(rewards)) - gamma * transitions, rewards)


def forest_policies(gamma):
    """Every policy of the standard forest (3 ages, fire 0.1, rewards 4 and 2) with its
    values, from the problem's description."""
    wait = np.array([[0.1, 0.9, 0.0], [0.1, 0.0, 0.9], [0.1, 0.0, 0.9]])
    cut = np.array([[1.0, 0.0, 0.0]] * 3)
    wait_pays, cut_pays = np.array([0.0, 0.0, 4.0]), np.array([0.0, 1.0, 2.0])
    for policy in itertools.product([0, 1], repeat=3):
        chosen = np.array(policy) == 1
        transitions = np.where(chosen[:, None], cut, wait)
        yield list(policy), dense_values(transitions, np.where(chosen, cut_pays, wait_pays), gamma)


@pytest.mark.parametrize("gamma, known", [(0.9, [0, 0, 0]), (0.2, [0, 1, 0])])
def test_forests_optimal_policy_is_the_best_of_its_eight(gamma, known):
    best, best_values = next(
        (policy, values)
        for policy, values in forest_policies(gamma)
        if all(np.all(values >= other - 1e-12) for _, other in forest_policies(gamma))
    )
    solved = solve(models.forest(), gamma=gamma, theta=1e-13, max_iter=10_000)
    assert solved.actions.tolist() == best == known
    np.testing.assert_allclose(solved.values, best_values, rtol=1e-12)


def test_forest_of_many_ages_keeps_three_rows_an_age():
    model = models.forest(n_ages=6, fire_probability=0.3, wait_reward=5.0, cut_reward=3.0)
    table = model.table
    assert model.n_states == 6
    assert len(table) == 18
    assert table[:, 1].tolist() == [0, 0, 1] * 6
    assert table[:, 2].tolist() == [v for age in range(6) for v in (0, min(age + 1, 5), 0)]
    assert table[:, 3].tolist() == [0.3, 1.0 - 0.3, 1.0] * 6
    assert table[:, 4].tolist() == [0, 0, 0] + [0, 0, 1] * 4 + [5, 5, 3]


def gridworld_rows(side, probabilities):
    """A side x side grid by plain loops: per cell, per move (up, right, down, left),
    where meant, turned right, turned left; the last cell absorbs."""
    steps = [(-1, 0), (0, 1), (1, 0), (0, -1)]
    goal = side * side - 1
    rows = []
    for cell in range(side * side):
        row, column = divmod(cell, side)
        for move in range(4):
            for turn, probability in zip((0, 1, 3), probabilities, strict=True):
                d_row, d_column = steps[(move + turn) % 4]
                to_row, to_column = row + d_row, column + d_column
                target = to_row * side + to_column
                if cell == goal or not (0 <= to_row < side and 0 <= to_column < side):
                    target = cell
                rows.append((cell, move, target, probability, 0.0 if cell == goal else -1.0))
    return np.array(rows)


# Slip 0.2 is the benchmark's gridworld, whose probabilities are written 0.8 and 0.1.
@pytest.mark.parametrize(
    "side, slip, probabilities",
    [(4, 0.2, (0.8, 0.1, 0.1)), (3, 0.5, (0.5, 0.25, 0.25)), (1, 0.2, (0.8, 0.1, 0.1))],
    ids=["benchmark's", "slip 0.5", "one cell"],
)
def test_gridworld_is_the_grid_of_plain_loops(side, slip, probabilities):
    table = models.gridworld(side=side, slip=slip).table
    np.testing.assert_array_equal(table, gridworld_rows(side, probabilities))


@pytest.mark.parametrize("side", [1, 2, 5])
def test_gridworld_without_slip_costs_a_shortest_path(side):
    solved = solve(models.gridworld(side=side, slip=0.0), gamma=1.0, theta=0.5, max_iter=1000)
    assert solved.values[0] == -2 * (side - 1)


def benchmarks_random_sparse(target_rows, actions, seed):
    """The benchmark's random models as it measured them: 2 to 6 rows an action."""
    rng = np.random.default_rng(seed)
    states = max(1, round(target_rows / (actions * 4)))
    successors = rng.integers(2, 7, size=states * actions)
    range_of_row = np.repeat(np.arange(states * actions), successors)
    table = np.empty((range_of_row.size, 5))
    table[:, 0] = range_of_row // actions
    table[:, 1] = range_of_row % actions
    table[:, 2] = rng.integers(0, states, size=range_of_row.size)
    weights = rng.random(range_of_row.size) + 0.05
    starts = np.concatenate(([0], np.cumsum(successors)[:-1]))
    table[:, 3] = weights / np.repeat(np.add.reduceat(weights, starts), successors)
    table[:, 4] = rng.normal(size=range_of_row.size)
    return table


@pytest.mark.parametrize("target_rows, actions, seed", [(1_000, 4, 11), (10_000, 8, 22)])
def test_random_model_is_the_benchmarks(target_rows, actions, seed):
    n_states = max(1, round(target_rows / (actions * 4)))
    model = models.random_model(n_states=n_states, n_actions=actions, seed=seed)
    np.testing.assert_array_equal(model.table, benchmarks_random_sparse(target_rows, actions, seed))


def test_random_model_draws_its_rows_from_the_seed():
    fixed = models.random_model(n_states=9, n_actions=2, rows_per_action=3, seed=4)
    assert len(fixed.table) == 9 * 2 * 3
    assert fixed.n_actions.tolist() == [2] * 9
    wide = models.random_model(n_states=9, n_actions=2, rows_per_action=(1, 9), seed=4)
    lengths = [end - first for actions in wide.index for first, end in actions]
    assert min(lengths) >= 1
    assert max(lengths) <= 9
    assert len(set(lengths)) > 3
    again = models.random_model(n_states=9, n_actions=2, rows_per_action=(1, 9), seed=4)
    other = models.random_model(n_states=9, n_actions=2, rows_per_action=(1, 9), seed=5)
    np.testing.assert_array_equal(again.table, wide.table)
    assert not np.array_equal(other.table, wide.table)


def test_a_fair_gamblers_every_policy_is_worth_its_share_of_the_goal():
    # With a fair coin the capital is a martingale: whatever the stakes, the chance of
    # reaching the goal is capital / goal. At the goal the game is over: 0 more.
    gambler = models.gamblers_problem(p_heads=0.5, goal=20)
    rng = np.random.default_rng(3)
    stakes = [int(rng.integers(0, count)) for count in gambler.n_actions]
    values = evaluate_policy(gambler, stakes, gamma=1.0, method="solve").values
    np.testing.assert_allclose(values, np.r_[np.arange(20) / 20, 0.0], rtol=0, atol=1e-13)


def test_the_gamblers_stakes_are_its_labels():
    gambler = models.gamblers_problem(p_heads=0.25, goal=6)
    labels = [[int(gambler.table[first, 1]) for first, _ in actions] for actions in gambler.index]
    assert labels == [[0], [1], [1, 2], [1, 2, 3], [1, 2], [1], [0]]
    # Staking 3 from 3: the win, which reaches the goal and pays, then the loss.
    first, end = gambler.index[3][2]
    assert gambler.table[first:end].tolist() == [[3, 3, 6, 0.25, 1.0], [3, 3, 0, 0.75, 0.0]]


def one_location(request_mean, return_mean, max_cars, gamma):
    """One rental location on its own, by plain loops over the day's requests and
    returns: the values of its chain of cars, paid 10 a car rented."""
    poisson = [math.exp(-request_mean) * request_mean**k / math.factorial(k) for k in range(60)]
    back = [math.exp(-return_mean) * return_mean**k / math.factorial(k) for k in range(60)]
    transitions = np.zeros((max_cars + 1, max_cars + 1))
    rewards = np.zeros(max_cars + 1)
    for cars in range(max_cars + 1):
        for requests, p_requests in enumerate(poisson):
            rented = min(requests, cars)
            rewards[cars] += 10.0 * rented * p_requests
            for returned, p_returned in enumerate(back):
                evening = min(cars - rented + returned, max_cars)
                transitions[cars, evening] += p_requests * p_returned
    return dense_values(transitions, rewards, gamma)


def test_car_rental_without_moves_is_two_locations_side_by_side():
    max_cars = 6
    first = one_location(3.0, 3.0, max_cars, 0.9)
    second = one_location(4.0, 2.0, max_cars, 0.9)
    model = models.car_rental(max_cars=max_cars, max_move=0)
    values = evaluate_policy(model, np.zeros(model.n_states), gamma=0.9, method="solve").values
    np.testing.assert_allclose(values, np.add.outer(first, second).ravel(), rtol=1e-12)


def test_car_rental_table_matches_simulated_days():
    max_cars, cars1, cars2, move = 5, 3, 4, 2
    model = models.car_rental(max_cars=max_cars)
    table, index = model.table, model.index
    side = max_cars + 1
    state = cars1 * side + cars2

    zero_move = model.positions_of(np.zeros(side * side))
    assert all(table[index[s][zero_move[s]][0], 1] == 0 for s in range(side * side))
    actions = index[state]
    assert [int(table[first, 1]) for first, _ in actions] == list(range(-cars2, cars1 + 1))
    first, end = next(r for r in actions if table[r[0], 1] == move)
    rows = table[first:end]

    # One day from (3, 4) after moving 2: the second location keeps only 5 of its 6 cars.
    rng = np.random.default_rng(7)
    days = 200_000
    morning1, morning2 = cars1 - move, min(cars2 + move, max_cars)
    rented1 = np.minimum(rng.poisson(3.0, days), morning1)
    rented2 = np.minimum(rng.poisson(4.0, days), morning2)
    next1 = np.minimum(morning1 - rented1 + rng.poisson(3.0, days), max_cars)
    next2 = np.minimum(morning2 - rented2 + rng.poisson(2.0, days), max_cars)
    reward = 10.0 * (rented1 + rented2) - 2.0 * move

    frequency = np.bincount(next1 * side + next2, minlength=side * side) / days
    p = rows[:, 3]
    assert rows[:, 2].tolist() == list(range(side * side))
    assert p.sum() == pytest.approx(1.0, abs=1e-12)
    assert np.all(np.abs(frequency - p) <= 5 * np.sqrt(p * (1 - p) / days) + 1e-9)
    expected_reward = rows[:, 4] @ p
    assert abs(reward.mean() - expected_reward) <= 5 * reward.std() / np.sqrt(days)


def test_car_rental_rows_in_pieces_make_the_whole_table():
    whole = models.car_rental(max_cars=4, max_move=2).table
    pieces = [
        models.car_rental_rows(max_cars=4, max_move=2, first_state=first, end_state=end)
        for first, end in [(0, 7), (7, 7), (7, 25)]
    ]
    np.testing.assert_array_equal(np.concatenate(pieces), whole)


@pytest.mark.parametrize(
    "build, arguments, error, message",
    [
        (models.forest, {"n_ages": 0}, ValueError, r"n_ages must be a whole number >= 1; got 0"),
        (
            models.forest,
            {"fire_probability": 1.5},
            ValueError,
            r"fire_probability must be a number in \[0, 1\]; got 1\.5",
        ),
        (
            models.forest,
            {"wait_reward": math.inf},
            ValueError,
            "wait_reward must be a finite number; got inf",
        ),
        (models.gridworld, {"side": 2.0}, TypeError, "side must be a whole number >= 1; got 2.0"),
        (
            models.gridworld,
            {"side": 3, "slip": -0.1},
            ValueError,
            r"slip must be a number in \[0, 1\]",
        ),
        (
            models.random_model,
            {"n_states": 3, "n_actions": 2, "rows_per_action": (3, 2), "seed": 0},
            ValueError,
            r"rows_per_action\[1\] must be a whole number >= 3; got 2",
        ),
        (
            models.random_model,
            {"n_states": 3, "n_actions": 2, "rows_per_action": (1, 2, 3), "seed": 0},
            ValueError,
            r"rows_per_action must be a whole number >= 1 or a pair \(low, high\)",
        ),
        (
            models.random_model,
            {"n_states": 3, "n_actions": 2, "seed": -1},
            ValueError,
            r"seed must be a whole number in \[0, 4294967295\]; got -1",
        ),
        (models.gamblers_problem, {"goal": 0}, ValueError, "goal must be a whole number >= 1"),
        (models.car_rental, {"max_move": -1}, ValueError, "max_move must be a whole number >= 0"),
        (
            models.car_rental_rows,
            {"max_cars": 2, "end_state": 10},
            ValueError,
            r"end_state must be a whole number in \[0, 9\]; got 10",
        ),
    ],
    ids=[
        "no_ages",
        "fire_above_1",
        "reward_infinite",
        "side_float",
        "slip_negative",
        "rows_high_below_low",
        "rows_three_numbers",
        "seed_negative",
        "goal_0",
        "move_negative",
        "rows_past_the_states",
    ],
)
def test_builders_refuse_a_wrong_argument_naming_it(build, arguments, error, message):
    with pytest.raises(error, match=message):
        build(**arguments)
