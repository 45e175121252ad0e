"""A stage of solve_finite_horizon beside a sweep of the package's solve and of
vi_cpp."""

from types import SimpleNamespace

from settings import FINITE_HORIZON_BYTES, GAMMA

from tables.cells import ratio, us
from tables.table import Table, Target

STAGE = 1.2  # the most a stage may cost, as a multiple of the package's sweep


def finite_horizon_figures(result, _machine):
    model, stages = result["model"], result["finite_horizon"]
    return SimpleNamespace(
        horizon=stages["horizon"],
        faults=stages["faults_per_stage"],
        stage=stages["stage_ns"],
        engine_stage=stages["engine_stage_ns"],
        sweep=stages["sweep_ns"],
        module_sweep=result["sweeps"]["vi_cpp"]["ours"] * model["rows"],
    )


def finite_horizon_rows(f):
    return [
        [
            f"{f.horizon:,}",
            us(f.stage, 2),
            us(f.sweep, 2),
            ratio(f.stage, f.sweep),
            f"{f.faults:,.0f}",
            us(f.engine_stage, 2),
            ratio(f.engine_stage, f.sweep),
            us(f.module_sweep, 2),
            ratio(f.stage, f.module_sweep),
        ]
    ]


F1 = Target(
    "F1",
    f"a stage at most {STAGE}x a sweep of the package's solve",
    lambda f: f.stage <= STAGE * f.sweep,
)

TABLE = Table(
    title="Finite horizon: a stage of solve_finite_horizon beside a sweep, in us",
    header=(
        "H",
        "stage",
        "package sweep",
        "stage/sweep",
        "faults",
        "engine's stage",
        "engine/sweep",
        "vi_cpp sweep",
        "stage/vi_cpp",
    ),
    reads=("finite_horizon", "sweeps"),
    figures=finite_horizon_figures,
    legend=(
        f"Finite horizon: at gamma = {GAMMA}, on one thread, a stage: the difference of "
        "horizons 2H and H over H, whole calls from Python, of a Model that a long solve has "
        "copied; package sweep: the difference of its solves of 2H and H sweeps at theta 0 "
        "over H; engine's stage: the same of the engine's run of the stages alone, without "
        "the package's conversion of the labels and actions to 64-bit; the six calls in "
        "turn; H: sized as the timed sweeps are, but no larger than "
        "keeps the result of 2H stages (values, labels and actions) within "
        f"{FINITE_HORIZON_BYTES >> 20} MiB; faults: the page faults of a stage of the whole "
        "call (one call of each horizon), each the first touch of a fresh page of its "
        "result, which the machine line prices for a 4 KiB page; vi_cpp sweep: ns per row of "
        "vi_cpp (Per sweep) times rows.",
    ),
    rows=finite_horizon_rows,
    targets=(F1,),
)
