"""The package's Jacobi sweeps and solves on more threads than one, and the memory
bandwidth the sweeps reach beside what the machine streams."""

from types import SimpleNamespace

from settings import THETA

from tables.cells import mib, ms, ratio
from tables.sweeps import bytes_per_row
from tables.table import Column, one_row_table


def thread_figures(model, threads, sweeps, machine):
    return SimpleNamespace(
        **threads,
        sweep_bytes=bytes_per_row(sweeps["layout"]) * model["rows"],
        stream=1 / machine["stream_read_ns_per_byte"],
    )


TABLE = one_row_table(
    title="Threads: the package's sweeps and solves on 2 threads beside 1, wall clock: a sweep "
    "in ms, solves in ms, bandwidth in GB/s",
    figures=thread_figures,
    columns=(
        Column("MiB a sweep reads", lambda f: mib(f.sweep_bytes, 1)),
        Column("sweep, 1 thread", lambda f: ms(f.sweep_ns["one"], 3)),
        Column("2 threads", lambda f: ms(f.sweep_ns["more"], 3)),
        Column("speedup", lambda f: ratio(f.sweep_ns["one"], f.sweep_ns["more"])),
        Column("cores used", lambda f: f"{f.cores_used:.2f}"),
        Column("GB/s, 1 thread", lambda f: f"{f.sweep_bytes / f.sweep_ns['one']:.1f}"),
        Column("2 threads", lambda f: f"{f.sweep_bytes / f.sweep_ns['more']:.1f}"),
        Column("stream GB/s", lambda f: f"{f.stream:.1f}"),
        Column("solve, 1 thread", lambda f: ms(f.solve_ns["one"], 2)),
        Column("2 threads", lambda f: ms(f.solve_ns["more"], 2)),
        Column("speedup", lambda f: ratio(f.solve_ns["one"], f.solve_ns["more"])),
    ),
    legend=(
        "Threads: wall-clock times, on a shared machine: a sweep: the difference of solves "
        "of k and 2k sweeps at theta 0 over k, of a Model already solved, 1 and 2 threads in "
        f"turn; solve: to theta = {THETA}, the same Model; MiB a sweep reads: bytes/row "
        "(Per sweep) times rows; GB/s: those bytes over the sweep's time, beside the "
        "machine's streaming read on one thread (stream GB/s); cores used: the process's CPU "
        "time over the wall-clock time of one solve of 2k sweeps on 2 threads, below 2 where "
        "other processes held a core or the model ran on one. A model whose rows and actions "
        "number fewer than 65,536 together runs on one thread whatever is asked.",
    ),
)
