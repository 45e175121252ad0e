"""simulate's steps per second along a greedy policy's path."""

from types import SimpleNamespace

from settings import THETA

from tables.cells import ms
from tables.named_models import on_gridworld_12m
from tables.table import Column, one_row_table

STEPS_PER_SECOND = 1e7  # the least on the 12M-row gridworld


def simulation_figures(model, simulation):
    return SimpleNamespace(
        **simulation,
        model=model,
        rate=simulation["steps"] / simulation["ns"] * 1e9,
        engine_rate=simulation["steps"] / simulation["engine_ns"] * 1e9,
    )


R1 = on_gridworld_12m(
    "R1",
    f"at least {STEPS_PER_SECOND:.0e} steps a second",
    lambda f: f.rate >= STEPS_PER_SECOND,
)

TABLE = one_row_table(
    title="Simulation: simulate's path of a greedy policy, million steps per second",
    figures=simulation_figures,
    columns=(
        Column("steps", lambda f: f"{f.steps:,}"),
        Column("ms", lambda f: ms(f.ns, 1)),
        Column("million steps/s", lambda f: f"{f.rate / 1e6:.1f}"),
        Column("engine alone", lambda f: f"{f.engine_rate / 1e6:.1f}"),
        Column("states visited", lambda f: f"{f.states_visited:,} of {f.model['states']:,}"),
    ),
    legend=(
        f"Simulation: the whole call of zelvane_core.simulate, its arrays made and filled: a "
        f"path from state 0 under the greedy policy of a solve to theta = {THETA}; engine "
        "alone: the engine's path, without the package's conversion of its arrays to 64-bit, "
        "the two calls in turn; steps: sized as the timed work is; states visited: the "
        "distinct states of the path (on the gridworlds the path reaches the absorbing goal "
        "and stays there).",
    ),
    targets=(R1,),
)
