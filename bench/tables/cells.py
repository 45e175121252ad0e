"""How the tables write their figures in cells, so that a time or a ratio reads the same
in every table: times in ms or us with a thousands separator, ratios with an x."""

MIB = 2**20


def ms(ns, places):
    return f"{ns / 1e6:,.{places}f}"


def us(ns, places):
    return f"{ns / 1e3:,.{places}f}"


def ratio(numerator, denominator):
    return f"{numerator / denominator:.2f}x"


def mib(size, places):
    return f"{size / MIB:,.{places}f}"
