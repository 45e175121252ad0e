"""Random models: a table whose rows are grouped by state, then action, and the
transition index of those groups."""

import numpy as np


def _count(rng, count):
    """count itself, or a number drawn from the (fewest, most) pair."""
    if isinstance(count, tuple):
        fewest, most = count
        return int(rng.integers(fewest, most + 1))
    return count


def random_model(rng, n_states, actions, successors, *, labels=None, rough=False):
    """actions per state and successors per action are each a count or a (fewest,
    most) pair to draw from; actions are labelled by their position unless labels
    gives the label of each position. Probabilities and rewards are awkward doubles,
    so that any change in the order of operations shows in the last bits.

    A regular model (the default) has distinct successors per action and
    probabilities summing to 1. A rough one has labels and next states with
    fractions that reading truncates away, successors that may repeat, and, in one
    action of two, probabilities that sum to 0.8 only, so that a sampled walk can
    run off the end of the action's rows."""
    rows, index = [], []
    for state in range(n_states):
        ranges = []
        for position in range(_count(rng, actions)):
            n_successors = _count(rng, successors)
            if rough:
                label = rng.uniform(-5.0, 15.0)
                next_states = rng.integers(0, n_states, size=n_successors) + rng.choice(
                    [0.0, 0.5, 0.9], size=n_successors
                )
            else:
                label = position if labels is None else labels[position]
                next_states = rng.choice(n_states, size=n_successors, replace=False)
            weights = rng.uniform(0.1, 1.0, size=n_successors)
            probabilities = weights / weights.sum()
            if rough:
                probabilities *= rng.choice([1.0, 0.8])
            first = len(rows)
            for next_state, probability in zip(next_states, probabilities, strict=True):
                rows.append((state, label, next_state, probability, rng.normal()))
            ranges.append((first, len(rows)))
        index.append(ranges)
    return np.array(rows, dtype=np.float64).reshape(-1, 5), index
