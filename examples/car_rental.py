"""Jack's car rental (Sutton and Barto, Example 4.2), solved with the three planners.

Jack runs two locations of a car rental, each with room for at most 20 cars
(--max-cars). Every day customers ask for cars at each location; each car rented
earns 10, and a request that finds no car left is lost. Returned cars can be
rented from the next day on. Requests are Poisson with means 3 and 4, returns
Poisson with means 3 and 2 (first and second location). Overnight Jack may move up
to 5 cars from one location to the other at a cost of 2 per car. Cars beyond a
location's room vanish, after a move as after the returns. The discount is 0.9.

A state is the number of cars at each location at the end of a day, (n1, n2),
numbered n1 * (max_cars + 1) + n2. An action's label is the net number of cars moved
from the first location to the second, -5 to 5, as far as the cars on hand allow.
After the move the two locations run their day independently, so the probability of
a next state is the product of one factor per location. Requests are truncated at
the cars on hand and returns at the free room, with the tail mass folded onto that
bound: nothing beyond it changes the next state or the reward, so the folded
probabilities are exact and sum to 1 for every state-action.

Each row carries the expected reward of its state-action. The planners back up the
sum of (gamma * V[s'] + r) * p over an action's rows, which, with probabilities
summing to 1, is gamma * E[V[s']] + E[r] as the Bellman equation asks.

    python3 examples/car_rental.py [--max-cars N] [--plot PATH]
"""

import argparse
import time

import numpy as np
import zelvane_core

MAX_MOVE = 5
MOVE_COST = 2.0
RENTAL_PRICE = 10.0
REQUEST_MEANS = (3.0, 4.0)
RETURN_MEANS = (3.0, 2.0)
GAMMA = 0.9
THETA = 1e-9
MAX_ITER = 100_000
SUP_NORM = 1


def capped_poisson(mean, n):
    """Row c, column k: P(min(X, c) = k) for X ~ Poisson(mean), with c and k in 0..n."""
    pmf = np.exp(-mean) * np.cumprod(np.r_[1.0, mean / np.arange(1, n + 1)])
    capped = np.tril(np.tile(pmf, (n + 1, 1)), k=-1)
    # The whole tail P(X >= c) lands on the cap, so no mass is lost to the truncation.
    np.fill_diagonal(capped, 1.0 - np.r_[0.0, np.cumsum(pmf)[:-1]])
    return capped


def location_day(request_mean, return_mean, n):
    """One location's day: P[m, j], the chance that m cars after the move become j by
    the evening, and the expected number of cars rented out of m."""
    rented = capped_poisson(request_mean, n)  # [m, k]: k of the m cars rented
    returned = capped_poisson(return_mean, n)  # [c, x]: x cars back into c free places
    before, after = np.ogrid[: n + 1, : n + 1]
    left = np.where(after <= before, rented[before, np.maximum(before - after, 0)], 0.0)
    refill = np.where(after >= before, returned[n - before, np.maximum(after - before, 0)], 0.0)
    return left @ refill, rented @ np.arange(n + 1)


def feasible_moves(max_cars, states):
    """The moves, and which of them each of the states allows."""
    cars1, cars2 = np.divmod(states, max_cars + 1)
    moves = np.arange(-MAX_MOVE, MAX_MOVE + 1)
    return moves, (moves <= cars1[:, None]) & (-moves <= cars2[:, None])


def build_rows(max_cars, first_state, end_state):
    """The transition table's rows of the states first_state to end_state - 1."""
    side = max_cars + 1
    n_states = side * side
    (p1, rentals1), (p2, rentals2) = (
        location_day(req, ret, max_cars) for req, ret in zip(REQUEST_MEANS, RETURN_MEANS)
    )
    moves, feasible = feasible_moves(max_cars, np.arange(first_state, end_state))
    state, column = np.nonzero(feasible)  # row-major: grouped by state, then by move
    state += first_state
    move = moves[column]
    cars1, cars2 = np.divmod(state, side)
    morning1 = np.minimum(cars1 - move, max_cars)
    morning2 = np.minimum(cars2 + move, max_cars)
    # The next state n1' * side + n2' is the flattened (n1', n2') of this outer product.
    prob = p1[morning1][:, :, None] * p2[morning2][:, None, :]
    reward = RENTAL_PRICE * (rentals1[morning1] + rentals2[morning2]) - MOVE_COST * np.abs(move)
    return np.column_stack(
        [
            np.repeat(state, n_states),
            np.repeat(move, n_states),
            np.tile(np.arange(n_states), state.size),
            prob.reshape(-1),
            np.repeat(reward, n_states),
        ]
    )


def build_table(max_cars):
    """The transition table, and the position of "move 0" in each state's action list."""
    n_states = (max_cars + 1) ** 2
    _, feasible = feasible_moves(max_cars, np.arange(n_states))
    # Policy iteration starts from positions, not labels: "move 0" comes after the
    # state's feasible moves towards the first location.
    zero_move = feasible[:, :MAX_MOVE].sum(axis=1)
    return build_rows(max_cars, 0, n_states), zero_move.tolist()


def run_planners(model, zero_move):
    """The solution of each planner, and the seconds it took."""
    planners = {
        "value iteration, Jacobi": {"method": "vi"},
        "value iteration, Gauss-Seidel": {"method": "vigs"},
        "policy iteration": {"method": "pi", "policy_init": zero_move},
    }
    results, seconds = {}, {}
    for name, method in planners.items():
        start = time.perf_counter()
        results[name] = zelvane_core.solve(
            model, gamma=GAMMA, theta=THETA, max_iter=MAX_ITER, **method
        )
        seconds[name] = time.perf_counter() - start
    return results, seconds


def policy_grid(policy, side):
    """The policy drawn as in the book: first location's cars upward, second's rightward."""
    grid = np.reshape(policy, (side, side))
    lines = [
        "cars moved overnight, first location -> second (rows: cars at first, "
        "columns: cars at second)"
    ]
    lines += [f"{n1:3d} |" + "".join(f"{a:3d}" for a in grid[n1]) for n1 in reversed(range(side))]
    lines.append("    +" + "---" * side)
    lines.append("     " + "".join(f"{n2:3d}" for n2 in range(side)))
    return "\n".join(lines)


def plot(path, policy, value, side):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    policy = np.reshape(policy, (side, side))
    value = np.reshape(value, (side, side))
    ticks = range(0, side, 5)
    fig = plt.figure(figsize=(12, 5), layout="constrained")
    ax = fig.add_subplot(1, 2, 1)
    cmap = plt.get_cmap("RdBu_r", 2 * MAX_MOVE + 1)
    image = ax.imshow(policy, origin="lower", cmap=cmap, vmin=-MAX_MOVE - 0.5, vmax=MAX_MOVE + 0.5)
    fig.colorbar(
        image,
        ax=ax,
        ticks=range(-MAX_MOVE, MAX_MOVE + 1),
        label="cars moved from first to second location",
    )
    ax.set(
        title="optimal policy",
        xlabel="cars at second location",
        ylabel="cars at first location",
        xticks=ticks,
        yticks=ticks,
    )
    ax3d = fig.add_subplot(1, 2, 2, projection="3d")
    cars2, cars1 = np.meshgrid(np.arange(side), np.arange(side))
    ax3d.plot_surface(cars2, cars1, value, cmap="viridis")
    ax3d.set(
        title="optimal value",
        xlabel="cars at second location",
        ylabel="cars at first location",
        xticks=ticks,
        yticks=ticks,
    )
    fig.savefig(path, dpi=90)
    plt.close(fig)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--max-cars", type=int, default=20, help="room at each location")
    parser.add_argument("--plot", metavar="PATH", help="write the policy and value as a PNG")
    args = parser.parse_args(argv)
    side = args.max_cars + 1
    n_states = side * side

    start = time.perf_counter()
    table, zero_move = build_table(args.max_cars)
    model = zelvane_core.Model.from_table(table)
    print(
        f"{n_states} states, {model.n_actions.sum()} state-actions, {len(table)} transitions; "
        f"model built and checked in {time.perf_counter() - start:.2f} s"
    )

    results, seconds = run_planners(model, zero_move)
    for name, result in results.items():
        print(f"{name:30s} n_iter {result.n_iter:4d}  {seconds[name]:7.3f} s")
    policies = np.array([result.labels for result in results.values()])
    values = np.array([result.values for result in results.values()])
    disagree = np.count_nonzero((policies != policies[0]).any(axis=0))
    print(
        f"policies differ in {disagree} of {n_states} states; "
        f"values differ by at most {np.ptp(values, axis=0).max():.1e}"
    )

    policy, value = policies[-1], values[-1]
    middle = args.max_cars // 2
    print(
        f"value: min {value.min():.2f}, max {value.max():.2f}, "
        f"at ({middle}, {middle}) {value[middle * side + middle]:.2f}"
    )
    print(policy_grid(policy, side))
    if args.plot:
        plot(args.plot, policy, value, side)
        print(f"plot written to {args.plot}")
    return results


if __name__ == "__main__":
    main()
