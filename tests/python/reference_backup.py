"""The plain Bellman backup of one action, which the package's action values and
greedy policies are held against, and the doubles that break arithmetic."""

import math

SPECIAL_VALUES = [0.0, -0.0, math.inf, -math.inf, math.nan, 5e-324, 1.7976931348623157e308]


def backup(table, bounds, values, gamma):
    """One action's value, every operation in the planners' order, from +0.0."""
    first, end = bounds
    q = 0.0
    for row in range(first, end):
        next_state = int(table[row, 2])  # truncated toward zero, as the solvers read it
        probability, reward = float(table[row, 3]), float(table[row, 4])
        q = q + (gamma * values[next_state] + reward) * probability
    return q
