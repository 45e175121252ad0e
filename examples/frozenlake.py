"""Solves gymnasium's FrozenLake 8x8 with the three planners and the two learners.

The model is read from the environment's own transition lists (env.unwrapped.P, by
zelvane_core.Model.from_gymnasium), and each greedy policy is then measured where it
has to work: in seeded episodes of the gymnasium environment itself.

    python3 examples/frozenlake.py [--steps N] [--episodes N] [--seed N]
"""

import argparse
from collections.abc import Sequence

import gymnasium as gym
import numpy as np
import zelvane_core
from zelvane_core import Model, Solution

ARROWS = "←↓→↑"  # gymnasium's actions 0 to 3: left, down, right, up
GAMMA = 0.99
THETA = 1e-10
MAX_SWEEPS = 100_000
EPSILON_MIN = 0.1
ALPHA = 0.05
PLANNERS = {
    "value iteration (Jacobi)": "vi",
    "value iteration (Gauss-Seidel)": "vigs",
    "policy iteration": "pi",
}
LEARNERS = {"Q-learning": "q_learning", "SARSA": "sarsa"}


def solve(model: Model, start_state: int, steps: int, seed: int) -> dict[str, Solution]:
    """The three planners on the lake, and the two learners on the lake whose holes
    and goal (its absorbing states) lead back to the start."""
    planned = {
        name: zelvane_core.solve(
            model, gamma=GAMMA, method=method, theta=THETA, max_iter=MAX_SWEEPS
        )
        for name, method in PLANNERS.items()
    }
    learning = model.with_restarts(start=start_state)
    learned = {
        name: zelvane_core.learn(
            learning,
            method=method,
            gamma=GAMMA,
            alpha=ALPHA,
            epsilon_min=EPSILON_MIN,
            n_steps=steps,
            seed=seed,
            start_state=start_state,
        )
        for name, method in LEARNERS.items()
    }
    return planned | learned


def arrow_map(desc: np.ndarray, policy: Sequence[int]) -> str:
    """The map with each frozen tile (and the start) showing its policy's move."""
    tiles = desc.astype(str)
    width = tiles.shape[1]
    return "\n".join(
        " ".join(
            tile if tile in "HG" else ARROWS[policy[row * width + column]]
            for column, tile in enumerate(line)
        )
        for row, line in enumerate(tiles)
    )


def success_rate(env: gym.Env, policy: Sequence[int], episodes: int) -> float:
    """Share of episodes, seeded 0, 1, 2, ..., that reach the goal within the time limit."""
    successes = 0
    for episode in range(episodes):
        state, _ = env.reset(seed=episode)
        reward, done = 0.0, False
        while not done:
            state, reward, terminated, truncated, _ = env.step(policy[state])
            done = terminated or truncated
        successes += reward > 0  # the only reward is the one for reaching the goal
    return successes / episodes


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--steps", type=int, default=2_000_000, help="learner steps")
    parser.add_argument("--episodes", type=int, default=1000, help="episodes per policy")
    parser.add_argument("--seed", type=int, default=1, help="learner seed")
    args = parser.parse_args()

    env = gym.make("FrozenLake-v1", map_name="8x8", is_slippery=True)
    lake = env.unwrapped
    model = Model.from_gymnasium(env)
    desc = lake.desc
    start_state = int(np.flatnonzero(desc.ravel() == b"S")[0])
    print(
        f"FrozenLake 8x8, slippery: {model.n_states} states, {lake.action_space.n} actions, "
        f"{len(model.table)} transition rows; time limit {env.spec.max_episode_steps} steps"
    )

    # The lake's action labels are its action positions, as gymnasium numbers them.
    for name, solution in solve(model, start_state, args.steps, args.seed).items():
        rate = success_rate(env, solution.actions, args.episodes)
        print(
            f"\n{name}: n_iter {solution.n_iter}, success {rate:.1%} over {args.episodes} episodes"
        )
        print(arrow_map(desc, solution.actions))


if __name__ == "__main__":
    main()
