"""Jack's car rental (Sutton and Barto, Example 4.2), solved with the three planners.

Jack runs two locations of a car rental, each with room for at most 20 cars
(--max-cars). Every day customers ask for cars at each location; each car rented
earns 10, and a request that finds no car left is lost. Overnight Jack may move up
to 5 cars from one location to the other at a cost of 2 per car. The discount is
0.9. zelvane_core.models.car_rental builds the model: its docstring has the rest.

A state is the number of cars at each location at the end of a day, (n1, n2),
numbered n1 * (max_cars + 1) + n2. An action's label is the net number of cars moved
from the first location to the second, -5 to 5, as far as the cars on hand allow.

    python3 examples/car_rental.py [--max-cars N] [--plot PATH]
"""

import argparse
import time

import _zelvane_core as zc
import numpy as np
import zelvane_core
from zelvane_core import models

MAX_MOVE = 5
GAMMA = 0.9
THETA = 1e-9
MAX_ITER = 100_000
SUP_NORM = 1


def build_model(max_cars):
    """The model, and the position of "move 0" in each state's action list."""
    model = models.car_rental(max_cars=max_cars, max_move=MAX_MOVE)
    # Policy iteration starts from positions, not labels: "move 0" comes after the
    # state's moves towards the first location.
    return model, model.positions_of(np.zeros(model.n_states, dtype=np.int64))


def build_table(max_cars):
    """The model's table, for the module's functions, and the positions of "move 0"."""
    model, zero_move = build_model(max_cars)
    return model.table, zero_move


def solve_table(planner, table):
    """planner, the module's Jacobi or Gauss-Seidel value iteration, over table from
    zero values, at this example's gamma, theta, max_iter and norm."""
    index = zc.build_transition_index(table)
    n_states = len(index)
    return planner(table, index, n_states, GAMMA, THETA, [0.0] * n_states, MAX_ITER, SUP_NORM)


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
    cars_axes = {
        "xlabel": "cars at second location",
        "ylabel": "cars at first location",
        "xticks": ticks,
        "yticks": ticks,
    }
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
    ax.set(title="optimal policy", **cars_axes)
    ax3d = fig.add_subplot(1, 2, 2, projection="3d")
    cars2, cars1 = np.meshgrid(np.arange(side), np.arange(side))
    ax3d.plot_surface(cars2, cars1, value, cmap="viridis")
    ax3d.set(title="optimal value", **cars_axes)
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
    model, zero_move = build_model(args.max_cars)
    print(
        f"{n_states} states, {model.n_actions.sum()} state-actions, {len(model.table)} "
        f"transitions; model built and checked in {time.perf_counter() - start:.2f} s"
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
