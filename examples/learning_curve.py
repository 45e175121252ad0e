"""How close the learners come to the optimal policy, against the length of their run.

Q-learning and SARSA learn FrozenLake 8x8 (slippery, examples/frozenlake.py) and a
gridworld along a cliff, for numbers of steps from 3,000 to 5,000,000, at three
settings of alpha and epsilon_min, under several seeds. They learn on the model
with its terminal states sent back to the start (Model.with_restarts); each greedy
policy is measured on the original model, by the value it loses at the start:

    (V*(start) - V_policy(start)) / V*(start)

0 for an optimal policy, 1 for one that never reaches the goal. V_policy comes from
zelvane_core.evaluate_policy, V* from the optimal policy that value iteration
finds, evaluated the same way. Prints the median over the seeds and draws it, with
the band between the quartiles, into a PNG:

    python3 examples/learning_curve.py [--plot PATH] [--seeds N] [--max-steps N]
"""

import argparse
from dataclasses import dataclass

import gymnasium as gym
import numpy as np
import numpy.typing as npt
import zelvane_core
from zelvane_core import Model

STEPS = (3_000, 10_000, 30_000, 100_000, 200_000, 500_000, 1_000_000, 2_000_000, 5_000_000)
SETTINGS = ((0.1, 0.1), (0.02, 0.1), (0.1, 0.5))  # (alpha, epsilon_min)
STYLES = ("o-", "s--", "^:")
LEARNERS = {"Q-learning": "q_learning", "SARSA": "sarsa"}
THETA = 1e-12
MAX_SWEEPS = 100_000


@dataclass(frozen=True)
class Task:
    name: str
    model: Model
    start: int
    gamma: float


def frozen_lake() -> Task:
    env = gym.make("FrozenLake-v1", map_name="8x8", is_slippery=True)
    start = int(np.flatnonzero(env.unwrapped.desc.ravel() == b"S")[0])
    return Task("FrozenLake 8x8, slippery, gamma 0.99", Model.from_gymnasium(env), start, 0.99)


def cliff_walk(height=4, width=12) -> Task:
    """A grid whose bottom row runs from the start (left) to the goal (right) along a
    cliff. Moves (left, down, right, up, as in FrozenLake) go where meant, a wall
    keeps the walker in place; entering the goal earns 1, and the goal and the
    cliff's cells absorb. The shortest path runs along the cliff's edge."""
    start, goal = (height - 1) * width, height * width - 1
    moves = ((0, -1), (1, 0), (0, 1), (-1, 0))
    rows = []
    for state in range(height * width):
        row, column = divmod(state, width)
        for action, (d_row, d_column) in enumerate(moves):
            if state == goal or start < state < goal:
                rows.append((state, action, state, 1.0, 0.0))
                continue
            to_row, to_column = row + d_row, column + d_column
            inside = 0 <= to_row < height and 0 <= to_column < width
            next_state = to_row * width + to_column if inside else state
            rows.append((state, action, next_state, 1.0, float(next_state == goal)))
    return Task(f"a cliff walk {height}x{width}, gamma 0.9", Model.from_table(rows), start, 0.9)


class Measure:
    """The share of the optimal value at the start that a policy loses."""

    def __init__(self, task: Task):
        self.task = task
        optimal = zelvane_core.solve(task.model, gamma=task.gamma, theta=THETA, max_iter=MAX_SWEEPS)
        self.optimal = self.start_value(optimal.actions)

    def start_value(self, actions: npt.ArrayLike) -> float:
        evaluated = zelvane_core.evaluate_policy(
            self.task.model, actions, gamma=self.task.gamma, theta=THETA, max_iter=MAX_SWEEPS
        )
        return float(evaluated.values[self.task.start])

    def value_lost(self, actions: npt.ArrayLike) -> float:
        return (self.optimal - self.start_value(actions)) / self.optimal


def learning_curves(task: Task, steps, seeds) -> dict:
    """lost[learner, setting][i, seed]: the value lost by the policy learned in steps[i]."""
    measure = Measure(task)
    learning = task.model.with_restarts(start=task.start)
    return {
        (name, setting): np.array(
            [
                [
                    measure.value_lost(
                        zelvane_core.learn(
                            learning,
                            method=method,
                            gamma=task.gamma,
                            alpha=setting[0],
                            epsilon_min=setting[1],
                            n_steps=n_steps,
                            seed=seed,
                            start_state=task.start,
                        ).actions
                    )
                    for seed in range(seeds)
                ]
                for n_steps in steps
            ]
        )
        for name, method in LEARNERS.items()
        for setting in SETTINGS
    }


def report(task: Task, curves: dict, steps) -> str:
    lines = [
        task.name,
        "median value lost at the start, by steps: "
        + " ".join(f"{n_steps:>9,}" for n_steps in steps),
    ]
    for (name, (alpha, epsilon_min)), lost in curves.items():
        medians = " ".join(f"{median:9.2f}" for median in np.median(lost, axis=1))
        lines.append(f"{name:10s} alpha {alpha:<4} epsilon_min {epsilon_min:<4}       {medians}")
    return "\n".join(lines)


def plot(path, results, steps, seeds):
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, axes = plt.subplots(
        len(results),
        len(LEARNERS),
        figsize=(10, 7.5),
        sharex=True,
        sharey=True,
        layout="constrained",
    )
    colors = plt.get_cmap("tab10").colors
    for row, (task, curves) in enumerate(results):
        for column, name in enumerate(LEARNERS):
            ax = axes[row, column]
            for color, style, (alpha, epsilon_min) in zip(
                colors[: len(SETTINGS)], STYLES, SETTINGS, strict=True
            ):
                lost = curves[name, (alpha, epsilon_min)]
                low, median, high = np.percentile(lost, [25, 50, 75], axis=1)
                ax.fill_between(steps, low, high, color=color, alpha=0.2, linewidth=0)
                ax.plot(
                    steps,
                    median,
                    style,
                    color=color,
                    markersize=4,
                    label=f"alpha {alpha}, epsilon_min {epsilon_min}",
                )
            ax.set_xscale("log")
            ax.set_ylim(-0.03, 1.03)
            ax.grid(True, alpha=0.3)
            ax.set_title(f"{name} on {task.name}", fontsize=10)
            if column == 0:
                ax.set_ylabel("share of the optimal value lost")
            if row == len(results) - 1:
                ax.set_xlabel("n_steps")
    axes[0, 0].legend(fontsize=8, loc="lower left")
    fig.suptitle(
        f"Greedy policies learned in one run of n_steps: median over {seeds} seeds, "
        "band between the quartiles",
        fontsize=11,
    )
    fig.savefig(path, dpi=72)
    plt.close(fig)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--plot", metavar="PATH", help="write the curves as a PNG")
    parser.add_argument("--seeds", type=int, default=12, help="runs per point")
    parser.add_argument(
        "--max-steps", type=int, default=STEPS[-1], help="the longest run (from 3,000 steps on)"
    )
    args = parser.parse_args(argv)
    steps = [n_steps for n_steps in STEPS if n_steps <= args.max_steps]

    results = []
    for task in (frozen_lake(), cliff_walk()):
        curves = learning_curves(task, steps, args.seeds)
        print(report(task, curves, steps), end="\n\n")
        results.append((task, curves))
    if args.plot:
        plot(args.plot, results, steps, args.seeds)
        print(f"plot written to {args.plot}")
    return results


if __name__ == "__main__":
    main()
