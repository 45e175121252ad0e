"""Jack's car rental."""

import numpy as np
import numpy.typing as npt

from .. import _arguments as arguments
from .._model import Model

MOVE_COST = 2.0
RENTAL_PRICE = 10.0
REQUEST_MEANS = (3.0, 4.0)
RETURN_MEANS = (3.0, 2.0)


def car_rental(*, max_cars: int = 20, max_move: int = 5) -> Model:
    """Jack's two car-rental locations, each with room for ``max_cars`` cars.

    Every day customers ask for cars at each location; each car rented earns 10,
    and a request that finds no car left is lost. Returned cars can be rented from
    the next day on. Requests are Poisson with means 3 and 4, returns Poisson with
    means 3 and 2 (first and second location). Overnight Jack may move up to
    ``max_move`` cars from one location to the other, at a cost of 2 a car. Cars
    beyond a location's room vanish, after a move as after the returns. The book
    discounts by 0.9.

    A state is the number of cars at each location at the end of a day, (n1, n2),
    numbered n1 * (max_cars + 1) + n2. An action's label is the net number of cars
    moved from the first location to the second, -max_move to max_move, as far as
    the cars on hand allow. After the move the two locations run their day
    independently, so the probability of a next state is the product of one factor
    per location. Requests are capped at the cars on hand and returns at the free
    room, the tail's mass on the cap: nothing beyond it changes the next state or
    the reward, so the probabilities are exact and sum to 1 for every action. Each
    action has a row for every next state, with the action's expected reward.

    With the defaults, at gamma 0.9, the optimal values run from 421.4 at (0, 0) to
    637.0 at (20, 20).

    Source: R. S. Sutton and A. G. Barto, Reinforcement Learning: An Introduction,
    2nd ed. (2018), Example 4.2.
    """
    return Model.from_table(car_rental_rows(max_cars=max_cars, max_move=max_move))


def car_rental_rows(
    *, max_cars: int = 20, max_move: int = 5, first_state: int = 0, end_state: int | None = None
) -> npt.NDArray[np.float64]:
    """The table rows of :func:`car_rental`'s states ``first_state`` to
    ``end_state - 1`` (all of them by default), as a float64 array: a table too
    large for memory can be written in pieces."""
    max_cars = arguments.whole_number("max_cars", max_cars, low=0)
    max_move = arguments.whole_number("max_move", max_move, low=0)
    side = max_cars + 1
    n_states = side * side
    end_state = n_states if end_state is None else end_state
    end_state = arguments.whole_number("end_state", end_state, low=0, high=n_states)
    first_state = arguments.whole_number("first_state", first_state, low=0, high=end_state)
    (p1, rentals1), (p2, rentals2) = (
        _location_day(requests, returns, max_cars)
        for requests, returns in zip(REQUEST_MEANS, RETURN_MEANS, strict=True)
    )
    cars1, cars2 = np.divmod(np.arange(first_state, end_state), side)
    moves = np.arange(-max_move, max_move + 1)
    feasible = (moves <= cars1[:, None]) & (-moves <= cars2[:, None])
    state, column = np.nonzero(feasible)  # row-major: grouped by state, then by move
    move = moves[column]
    cars1, cars2 = cars1[state], cars2[state]
    morning1 = np.minimum(cars1 - move, max_cars)
    morning2 = np.minimum(cars2 + move, max_cars)
    # The next state n1' * side + n2' is the flattened (n1', n2') of this outer product.
    probability = p1[morning1][:, :, None] * p2[morning2][:, None, :]
    reward = RENTAL_PRICE * (rentals1[morning1] + rentals2[morning2]) - MOVE_COST * np.abs(move)
    return np.column_stack(
        [
            np.repeat(state + first_state, n_states),
            np.repeat(move, n_states),
            np.tile(np.arange(n_states), state.size),
            probability.reshape(-1),
            np.repeat(reward, n_states),
        ]
    ).astype(np.float64)


def _capped_poisson(mean: float, n: int) -> npt.NDArray[np.float64]:
    """Row c, column k: P(min(X, c) = k) for X ~ Poisson(mean), with c and k in 0..n."""
    pmf = np.exp(-mean) * np.cumprod(np.r_[1.0, mean / np.arange(1, n + 1)])
    capped = np.tril(np.tile(pmf, (n + 1, 1)), k=-1)
    # The whole tail P(X >= c) lands on the cap, so no mass is lost to the truncation.
    np.fill_diagonal(capped, 1.0 - np.r_[0.0, np.cumsum(pmf)[:-1]])
    return capped


def _location_day(
    request_mean: float, return_mean: float, n: int
) -> tuple[npt.NDArray[np.float64], npt.NDArray[np.float64]]:
    """One location's day: P[m, j], the chance that m cars after the move become j by
    the evening, and the expected number of cars rented out of m."""
    rented = _capped_poisson(request_mean, n)  # [m, k]: k of the m cars rented
    returned = _capped_poisson(return_mean, n)  # [c, x]: x cars back into c free places
    before, after = np.ogrid[: n + 1, : n + 1]
    left = np.where(after <= before, rented[before, np.maximum(before - after, 0)], 0.0)
    refill = np.where(after >= before, returned[n - before, np.maximum(after - before, 0)], 0.0)
    return left @ refill, rented @ np.arange(n + 1)
