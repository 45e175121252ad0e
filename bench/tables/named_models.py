"""The models that some targets are set for, by name."""

from tables.table import Target

GRIDWORLD_12M = "gridworld 1000x1000"


def on_gridworld_12m(name, text, test):
    """A target that applies to the 12M-row gridworld alone."""
    return Target(
        name,
        f"(on {GRIDWORLD_12M}) {text}",
        lambda f: test(f) if f.model["name"] == GRIDWORLD_12M else None,
    )
