"""The learners' steps per second beside the plain loop's."""

from types import SimpleNamespace

from tables.cells import ratio
from tables.table import Table, Target

LEARNERS = ("qlearning_cpp", "sarsa_cpp")


def learner_figures(result, _machine):
    return SimpleNamespace(rates=result["learners"])


def learner_rows(f):
    cells = []
    for name in LEARNERS:
        ours, plain = f.rates[name]["ours"], f.rates[name]["reference"]
        cells += [f"{ours / 1e6:.1f}", f"{plain / 1e6:.1f}", ratio(ours, plain)]
    return [cells]


L1 = Target(
    "L1",
    "both learners at least as fast as the plain loop",
    lambda f: all(f.rates[name]["ours"] >= f.rates[name]["reference"] for name in LEARNERS),
)

TABLE = Table(
    title="Learners, million steps per second",
    header=("qlearning", "plain", "ratio", "sarsa", "plain", "ratio"),
    reads=("learners",),
    figures=learner_figures,
    legend=(
        "Learners: 0.1 epsilon_min and alpha, beside a plain loop over flat arrays of action "
        "values and ranges with std::mt19937.",
    ),
    rows=learner_rows,
    targets=(L1,),
)
