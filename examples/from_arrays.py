"""Builds a transition table from dense arrays P[a][s][s'] and R[s][a], and back.

Many toolkits hold a finite model as two dense arrays: P[a][s][s'], the chance that
action a takes state s to s', and R[s][a], the expected reward of a in s. This
example turns such arrays into a transition table, solves it, turns the table back
into arrays, and checks the solved values against an exact evaluation in numpy.

The model is a small shop's stock. Each action is labelled by the number of units it
orders (0, 2 or 4), so the labels that the solver reports are not action positions;
a delivery fee per order makes all three worth choosing somewhere.

    python3 examples/from_arrays.py [--capacity N]
"""

import argparse
from collections.abc import Sequence

import numpy as np
import zelvane_core

ORDER_SIZES = np.array([0, 2, 4])  # action labels, at positions 0, 1, 2
DEMAND = np.array([0.1, 0.3, 0.4, 0.2])  # chance that 0, 1, 2 or 3 units are asked for
PRICE, UNIT_COST, DELIVERY_FEE, HOLDING_COST = 12.0, 5.0, 2.0, 0.5
GAMMA = 0.95
THETA = 1e-12


def stock_arrays(capacity: int) -> tuple[np.ndarray, np.ndarray]:
    """P[a][s][s'] and R[s][a] over the stock levels 0 to capacity."""
    levels = capacity + 1
    P = np.zeros((len(ORDER_SIZES), levels, levels))
    R = np.zeros((levels, len(ORDER_SIZES)))
    for action, order in enumerate(ORDER_SIZES):
        for stock in range(levels):
            stocked = min(stock + order, capacity)
            fee = DELIVERY_FEE if order > 0 else 0.0
            R[stock, action] = -UNIT_COST * (stocked - stock) - fee - HOLDING_COST * stocked
            for demand, chance in enumerate(DEMAND):
                sold = min(stocked, demand)
                P[action, stock, stocked - sold] += chance
                R[stock, action] += chance * PRICE * sold
    return P, R


def table_from_arrays(P: np.ndarray, R: np.ndarray, labels: np.ndarray) -> np.ndarray:
    """One row per nonzero P[a][s][s'], grouped by state and then by action.

    Each row carries R[s][a] as its reward, which keeps the expected reward of the
    action since its probabilities add up to one.
    """
    by_state = P.transpose(1, 0, 2)
    # nonzero walks the array in row-major order: by state, then action, then s'.
    state, action, next_state = np.nonzero(by_state)
    return np.column_stack(
        [state, labels[action], next_state, by_state[state, action, next_state], R[state, action]]
    ).astype(np.float64)


def arrays_from_table(table: np.ndarray, labels: np.ndarray) -> tuple[np.ndarray, np.ndarray]:
    """P[a][s][s'] and R[s][a] again, R as each action's probability-weighted reward."""
    position = {int(label): a for a, label in enumerate(labels)}
    state = table[:, 0].astype(int)
    action = np.array([position[int(label)] for label in table[:, 1]])
    next_state = table[:, 2].astype(int)
    probability, reward = table[:, 3], table[:, 4]
    levels = state.max() + 1
    P = np.zeros((len(labels), levels, levels))
    R = np.zeros((levels, len(labels)))
    np.add.at(P, (action, state, next_state), probability)
    np.add.at(R, (state, action), probability * reward)
    return P, R


def policy_values(
    P: np.ndarray, R: np.ndarray, positions: Sequence[int], gamma: float
) -> np.ndarray:
    """Exact values of a fixed policy: the solution of V = R_pi + gamma P_pi V."""
    states = np.arange(R.shape[0])
    P_pi = P[positions, states, :]
    R_pi = R[states, positions]
    return np.linalg.solve(np.eye(len(states)) - gamma * P_pi, R_pi)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--capacity", type=int, default=8, help="largest stock level")
    args = parser.parse_args()

    P, R = stock_arrays(args.capacity)
    table = table_from_arrays(P, R, ORDER_SIZES)
    model = zelvane_core.Model.from_table(table)
    solution = zelvane_core.solve(model, gamma=GAMMA, theta=THETA, max_iter=10_000)
    print(
        f"{model.n_states} stock levels, {len(ORDER_SIZES)} order sizes, {len(table)} table "
        f"rows; value iteration took {solution.n_iter} sweeps"
    )
    print("stock  order  value")
    for stock, (order, value) in enumerate(zip(solution.labels, solution.values, strict=True)):
        print(f"{stock:5}  {order:5}  {value:8.3f}")

    P_back, R_back = arrays_from_table(table, ORDER_SIZES)
    print(
        f"\nback to arrays: P identical {np.array_equal(P_back, P)}, "
        f"R within {np.abs(R_back - R).max():.1e}"
    )
    # The solver reports order sizes (labels); the arrays are indexed by position.
    exact = policy_values(P_back, R_back, solution.actions, GAMMA)
    print(
        f"the policy's exact values differ from the solver's by at most "
        f"{np.abs(exact - solution.values).max():.1e}"
    )


if __name__ == "__main__":
    main()
