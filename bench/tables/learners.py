"""The learners' steps per second beside the plain loop's."""

from types import SimpleNamespace

from tables.cells import ratio
from tables.table import Column, Target, one_row_table

LEARNERS = ("qlearning_cpp", "sarsa_cpp")


def learner_figures(learners):
    return SimpleNamespace(rates=learners)


def learner_columns(name):
    """A learner's steps a second in millions beside the plain loop's, and their ratio."""
    return (
        Column(name.removesuffix("_cpp"), lambda f: f"{f.rates[name]['ours'] / 1e6:.1f}"),
        Column("plain", lambda f: f"{f.rates[name]['reference'] / 1e6:.1f}"),
        Column("ratio", lambda f: ratio(f.rates[name]["ours"], f.rates[name]["reference"])),
    )


L1 = Target(
    "L1",
    "both learners at least as fast as the plain loop",
    lambda f: all(f.rates[name]["ours"] >= f.rates[name]["reference"] for name in LEARNERS),
)

TABLE = one_row_table(
    title="Learners, million steps per second",
    figures=learner_figures,
    columns=tuple(column for name in LEARNERS for column in learner_columns(name)),
    legend=(
        "Learners: 0.1 epsilon_min and alpha, beside a plain loop over flat arrays of action "
        "values and ranges with std::mt19937.",
    ),
    targets=(L1,),
)
