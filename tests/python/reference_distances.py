"""The three distances written out term by term over the first len(y) entries, in
index order, for comparison with the module's bit for bit."""

import math


def largest_term(terms):
    """The largest term, from 0.0: a NaN term is never larger, so it is passed over."""
    acc = 0.0
    for term in terms:
        if term > acc:
            acc = term
    return acc


def sup_distance(x, y):
    return largest_term(abs(a - b) for a, b in zip(x[: len(y)], y, strict=True))


def relative_term(a, b):
    if b != 0.0:
        return abs((a - b) / b)
    if a != 0.0:
        return 1000.0
    return 0.0


def relative_sup_distance(x, y):
    return largest_term(relative_term(a, b) for a, b in zip(x[: len(y)], y, strict=True))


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
