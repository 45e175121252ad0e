"""Solves gymnasium's FrozenLake 8x8 with the three planners and the two learners.

The model is read from the environment's own transition lists (env.unwrapped.P),
and each greedy policy is then measured where it has to work: in seeded episodes of
the gymnasium environment itself.

    python3 examples/frozenlake.py [--steps N] [--episodes N] [--seed N]
"""

import argparse
from collections.abc import Sequence

import gymnasium as gym
import numpy as np

import _zelvane_core as zc
from restarts import with_restarts

ARROWS = "←↓→↑"  # gymnasium's actions 0 to 3: left, down, right, up
GAMMA = 0.99
THETA = 1e-10
MAX_SWEEPS = 100_000
SUP_NORM = 1
EPSILON_MIN = 0.1
ALPHA = 0.05

# env.unwrapped.P: state -> action -> [(probability, next state, reward, terminated)]
Transitions = dict[int, dict[int, list[tuple[float, int, float, bool]]]]


def transition_table(transitions: Transitions) -> np.ndarray:
    """One row per outcome of every action, grouped by state and then by action.

    The environment lists holes and the goal as absorbing states with reward 0, so a
    state's value is the discounted chance of reaching the goal from it.
    """
    rows = [
        (state, action, next_state, probability, reward)
        for state, actions in sorted(transitions.items())
        for action, outcomes in sorted(actions.items())
        for probability, next_state, reward, _ in outcomes
    ]
    return np.array(rows, dtype=np.float64)


def solve(
    table: np.ndarray, terminal_states: np.ndarray, start_state: int, steps: int, seed: int
) -> dict[str, dict]:
    n_states = int(table[-1, 0]) + 1
    index = zc.build_transition_index(table)
    v_init = [0.0] * n_states
    learning_table = with_restarts(table, terminal_states, start_state)
    return {
        "value iteration (Jacobi)": zc.vi_cpp(
            table, index, n_states, GAMMA, THETA, v_init, MAX_SWEEPS, SUP_NORM
        ),
        "value iteration (Gauss-Seidel)": zc.vigs_cpp(
            table, index, n_states, GAMMA, THETA, v_init, MAX_SWEEPS, SUP_NORM
        ),
        "policy iteration": zc.pi_cpp(
            table, index, n_states, GAMMA, THETA, v_init, [0] * n_states, MAX_SWEEPS, SUP_NORM
        ),
        "Q-learning": zc.qlearning_cpp(
            learning_table, index, n_states, GAMMA, EPSILON_MIN, ALPHA, start_state, steps, seed
        ),
        "SARSA": zc.sarsa_cpp(
            learning_table, index, n_states, GAMMA, EPSILON_MIN, ALPHA, start_state, steps, seed
        ),
    }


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
    table = transition_table(lake.P)
    desc = lake.desc
    terminal_states = np.flatnonzero(np.isin(desc.ravel(), [b"H", b"G"]))
    start_state = int(np.flatnonzero(desc.ravel() == b"S")[0])
    print(
        f"FrozenLake 8x8, slippery: {len(lake.P)} states, {lake.action_space.n} actions, "
        f"{len(table)} transition rows; time limit {env.spec.max_episode_steps} steps"
    )

    for name, result in solve(table, terminal_states, start_state, args.steps, args.seed).items():
        rate = success_rate(env, result["policy_idx"], args.episodes)
        print(f"\n{name}: n_iter {result['n_iter']}, "
              f"success {rate:.1%} over {args.episodes} episodes")
        print(arrow_map(desc, result["policy_idx"]))


if __name__ == "__main__":
    main()
