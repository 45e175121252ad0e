"""Comparison of results bit for bit."""

import struct


def exact(outcome):
    """The outcome with every float replaced by its bits, so that a NaN equals a
    NaN of the same bits and -0.0 differs from 0.0; dicts become lists of pairs in
    their order, and lists and tuples keep their type's name."""
    if isinstance(outcome, float):
        return struct.pack("<d", outcome)
    if isinstance(outcome, dict):
        return [(key, exact(value)) for key, value in outcome.items()]
    if isinstance(outcome, (list, tuple)):
        return [type(outcome).__name__, *map(exact, outcome)]
    return outcome
