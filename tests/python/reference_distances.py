"""The three distances written out term by term over the first len(y) entries, in
index order, for comparison with the module's bit for bit."""

import math


def sup_distance(x, y):
    acc = 0.0
    for a, b in zip(x[: len(y)], y, strict=True):
        term = abs(a - b)
        if term > acc:
            acc = term
    return acc


def relative_sup_distance(x, y):
    acc = 0.0
    for a, b in zip(x[: len(y)], y, strict=True):
        if b != 0.0:
            term = abs((a - b) / b)
        elif a != 0.0:
            term = 1000.0
        else:
            term = 0.0
        if term > acc:
            acc = term
    return acc


def euclidean_distance(x, y):
    total = 0.0
    for a, b in zip(x[: len(y)], y, strict=True):
        difference = a - b
        total = total + difference * difference
    return math.sqrt(total)


def selected_by_norm_code(norm):
    """The distance that a planner's norm argument selects: 0 the relative sup
    distance, 1 the sup distance, any other code the Euclidean one."""
    return {0: relative_sup_distance, 1: sup_distance}.get(norm, euclidean_distance)
