"""A stage of solve_finite_horizon beside a sweep of the package's solve and of
vi_cpp."""

from types import SimpleNamespace

from settings import FINITE_HORIZON_BYTES, GAMMA

from tables.cells import ratio, us
from tables.table import Column, Target, one_row_table

STAGE = 1.2  # the most a stage may cost, as a multiple of the package's sweep


def finite_horizon_figures(model, finite_horizon, sweeps):
    return SimpleNamespace(
        **finite_horizon, module_sweep_ns=sweeps["vi_cpp"]["ours"] * model["rows"]
    )


F1 = Target(
    "F1",
    f"a stage at most {STAGE}x a sweep of the package's solve",
    lambda f: f.stage_ns <= STAGE * f.sweep_ns,
)

TABLE = one_row_table(
    title="Finite horizon: a stage of solve_finite_horizon beside a sweep, in us",
    figures=finite_horizon_figures,
    columns=(
        Column("H", lambda f: f"{f.horizon:,}"),
        Column("stage", lambda f: us(f.stage_ns, 2)),
        Column("package sweep", lambda f: us(f.sweep_ns, 2)),
        Column("stage/sweep", lambda f: ratio(f.stage_ns, f.sweep_ns)),
        Column("faults", lambda f: f"{f.faults_per_stage:,.0f}"),
        Column("engine's stage", lambda f: us(f.engine_stage_ns, 2)),
        Column("engine/sweep", lambda f: ratio(f.engine_stage_ns, f.sweep_ns)),
        Column("vi_cpp sweep", lambda f: us(f.module_sweep_ns, 2)),
        Column("stage/vi_cpp", lambda f: ratio(f.stage_ns, f.module_sweep_ns)),
    ),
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
    targets=(F1,),
)
