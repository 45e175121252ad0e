"""How the tables write their figures in cells, so that a time or a ratio reads the same
in every table: times in ms or us and sizes in MiB with a thousands separator, ratios
with an x."""

MIB = 2**20


def in_unit(unit):
    """A writer of an amount in unit, with a thousands separator and the places asked."""
    return lambda amount, places: f"{amount / unit:,.{places}f}"


ms = in_unit(1e6)  # of ns
us = in_unit(1e3)  # of ns
mib = in_unit(MIB)  # of bytes


def ratio(numerator, denominator):
    return f"{numerator / denominator:.2f}x"
