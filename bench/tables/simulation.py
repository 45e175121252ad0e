"""simulate's steps per second along a greedy policy's path."""

from types import SimpleNamespace

from settings import THETA

from tables.cells import ms
from tables.named_models import GRIDWORLD_12M
from tables.table import Table, Target

STEPS_PER_SECOND = 1e7  # the least on the 12M-row gridworld


def simulation_figures(result, _machine):
    model, path = result["model"], result["simulation"]
    return SimpleNamespace(
        name=model["name"],
        states=model["states"],
        path=path,
        rate=path["steps"] / path["ns"] * 1e9,
        engine_rate=path["steps"] / path["engine_ns"] * 1e9,
    )


def simulation_rows(f):
    return [
        [
            f"{f.path['steps']:,}",
            ms(f.path["ns"], 1),
            f"{f.rate / 1e6:.1f}",
            f"{f.engine_rate / 1e6:.1f}",
            f"{f.path['states_visited']:,} of {f.states:,}",
        ]
    ]


R1 = Target(
    "R1",
    f"(on {GRIDWORLD_12M}) at least {STEPS_PER_SECOND:.0e} steps a second",
    lambda f: f.rate >= STEPS_PER_SECOND if f.name == GRIDWORLD_12M else None,
)

TABLE = Table(
    title="Simulation: simulate's path of a greedy policy, million steps per second",
    header=("steps", "ms", "million steps/s", "engine alone", "states visited"),
    reads=("simulation",),
    figures=simulation_figures,
    legend=(
        f"Simulation: the whole call of zelvane_core.simulate, its arrays made and filled: a "
        f"path from state 0 under the greedy policy of a solve to theta = {THETA}; engine "
        "alone: the engine's path, without the package's conversion of its arrays to 64-bit, "
        "the two calls in turn; steps: sized as the timed work is; states visited: the "
        "distinct states of the path (on the gridworlds the path reaches the absorbing goal "
        "and stays there).",
    ),
    rows=simulation_rows,
    targets=(R1,),
)
