"""The benchmark's models, generated from fixed seeds: C-contiguous float64 tables
with the columns state, action label, next state, probability, reward."""

import math

import numpy as np


def random_sparse(target_rows, actions, seed):
    """A random sparse model: every action has 2 to 6 successors drawn uniformly
    from all states, with random probabilities and normal rewards."""
    rng = np.random.default_rng(seed)
    states = max(1, round(target_rows / (actions * 4)))
    successors = rng.integers(2, 7, size=states * actions)
    range_of_row = np.repeat(np.arange(states * actions), successors)
    rows = range_of_row.size
    table = np.empty((rows, 5))
    table[:, 0] = range_of_row // actions
    table[:, 1] = range_of_row % actions
    del range_of_row
    table[:, 2] = rng.integers(0, states, size=rows)
    weights = rng.random(rows) + 0.05
    starts = np.concatenate(([0], np.cumsum(successors)[:-1]))
    table[:, 3] = weights / np.repeat(np.add.reduceat(weights, starts), successors)
    del weights
    table[:, 4] = rng.normal(size=rows)
    return table


def gridworld(side):
    """A side x side grid with four moves that go where meant with probability 0.8
    and to either side with 0.1 each; a wall keeps the agent in place. Every move
    costs 1 except in the absorbing goal, the last cell."""
    moves = np.array([(-1, 0), (0, 1), (1, 0), (0, -1)])  # up, right, down, left
    cells = np.arange(side * side)
    row, column = np.divmod(cells, side)
    blocks = []
    for action in range(4):
        for turn, probability in ((0, 0.8), (1, 0.1), (3, 0.1)):
            d_row, d_column = moves[(action + turn) % 4]
            to_row, to_column = row + d_row, column + d_column
            inside = (to_row >= 0) & (to_row < side) & (to_column >= 0) & (to_column < side)
            target = np.where(inside, to_row * side + to_column, cells)
            target[-1] = cells[-1]
            reward = np.full(cells.size, -1.0)
            reward[-1] = 0.0
            blocks.append(
                np.column_stack(
                    (
                        cells,
                        np.full(cells.size, action),
                        target,
                        np.full(cells.size, probability),
                        reward,
                    )
                )
            )
    # Rows grouped by state, then action: block order is (action, turn).
    table = np.stack(blocks, axis=1).reshape(-1, 5)
    return np.ascontiguousarray(table)


def _poisson(mean, count):
    k = np.arange(count)
    return np.exp(-mean) * mean**k / np.array([math.factorial(int(i)) for i in k])


def _location(cars_after_move, request_mean, return_mean, max_cars):
    """The next-morning distribution of one location's cars and its expected
    rentals, given the cars there after the night's move."""
    requests = _poisson(request_mean, max_cars + 12)
    returns = _poisson(return_mean, max_cars + 12)
    next_cars = np.zeros(max_cars + 1)
    expected_rented = 0.0
    for request, p_request in enumerate(requests):
        rented = min(request, cars_after_move)
        expected_rented += p_request * rented
        for returned, p_return in enumerate(returns):
            next_cars[min(cars_after_move - rented + returned, max_cars)] += p_request * p_return
    return next_cars, expected_rented


def car_rental(max_cars=20, max_move=5):
    """Two rental locations of at most max_cars cars; each night up to max_move cars
    move between them at a cost of 2 each, each rental earns 10. Requests are
    Poisson with means 3 and 4, returns with means 3 and 2. A state is
    (cars at the first, cars at the second); an action is the net number moved
    from the first to the second, only as many as there are."""
    first = [_location(n, 3.0, 3.0, max_cars) for n in range(max_cars + 1)]
    second = [_location(n, 4.0, 2.0, max_cars) for n in range(max_cars + 1)]
    next_states = np.arange((max_cars + 1) ** 2)
    blocks = []
    for state in range((max_cars + 1) ** 2):
        cars_first, cars_second = divmod(state, max_cars + 1)
        for move in range(-max_move, max_move + 1):
            if move > cars_first or -move > cars_second:
                continue
            after_first = min(cars_first - move, max_cars)
            after_second = min(cars_second + move, max_cars)
            next_first, rented_first = first[after_first]
            next_second, rented_second = second[after_second]
            probability = np.outer(next_first, next_second).ravel()
            reward = 10.0 * (rented_first + rented_second) - 2.0 * abs(move)
            keep = probability > 0.0
            count = int(keep.sum())
            blocks.append(
                np.column_stack(
                    (
                        np.full(count, state),
                        np.full(count, move),
                        next_states[keep],
                        probability[keep],
                        np.full(count, reward),
                    )
                )
            )
    return np.ascontiguousarray(np.concatenate(blocks))


def forest(states=100_000, fire=0.1, wait_reward=4.0, cut_reward=2.0):
    """A forest of age 0 to states - 1, managed each year: wait (action 0), and a fire
    resets it to age 0 with probability fire, else it ages by one, up to the oldest
    age; or cut (action 1), back to age 0. Waiting in the oldest age earns
    wait_reward, cutting earns 1, cut_reward in the oldest age, 0 at age 0."""
    ages = np.arange(states)
    older = np.minimum(ages + 1, states - 1)
    wait = np.where(ages == states - 1, wait_reward, 0.0)
    cut = np.where(ages == states - 1, cut_reward, np.where(ages == 0, 0.0, 1.0))
    table = np.empty((states, 3, 5))
    table[:, 0] = np.column_stack(
        (ages, np.zeros(states), np.zeros(states), np.full(states, fire), wait)
    )
    table[:, 1] = np.column_stack(
        (ages, np.zeros(states), older, np.full(states, 1.0 - fire), wait)
    )
    table[:, 2] = np.column_stack((ages, np.ones(states), np.zeros(states), np.ones(states), cut))
    return np.ascontiguousarray(table.reshape(-1, 5))


def gymnasium_model(name, **options):
    """The table of a gymnasium environment's own transition lists, P[state][action]
    = [(probability, next state, reward, terminated), ...]."""
    import warnings

    import gymnasium as gym

    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        transitions = gym.make(name, **options).unwrapped.P
    return np.array(
        [
            (state, action, next_state, probability, reward)
            for state, actions in sorted(transitions.items())
            for action, outcomes in sorted(actions.items())
            for probability, next_state, reward, _ in outcomes
        ]
    )
