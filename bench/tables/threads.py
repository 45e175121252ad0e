"""The package's Jacobi sweeps and solves on more threads than one, and the memory
bandwidth the sweeps reach beside what the machine streams."""

from types import SimpleNamespace

from settings import THETA

from tables.cells import MIB, ms, ratio
from tables.sweeps import bytes_per_row
from tables.table import Table


def thread_figures(result, machine):
    model, threads = result["model"], result["threads"]
    sweep_bytes = bytes_per_row(result["sweeps"]["layout"]) * model["rows"]
    return SimpleNamespace(
        threads=threads["threads"],
        sweep=threads["sweep_ns"],
        solve=threads["solve_ns"],
        sweep_bytes=sweep_bytes,
        cores=threads["cores_used"],
        stream=1 / machine["stream_read_ns_per_byte"],
    )


def thread_rows(f):
    one, more = f.sweep["one"], f.sweep["more"]
    return [
        [
            f"{f.sweep_bytes / MIB:,.1f}",
            ms(one, 3),
            ms(more, 3),
            ratio(one, more),
            f"{f.cores:.2f}",
            f"{f.sweep_bytes / one:.1f}",
            f"{f.sweep_bytes / more:.1f}",
            f"{f.stream:.1f}",
            ms(f.solve["one"], 2),
            ms(f.solve["more"], 2),
            ratio(f.solve["one"], f.solve["more"]),
        ]
    ]


TABLE = Table(
    title="Threads: the package's sweeps and solves on 2 threads beside 1, wall clock: a sweep "
    "in ms, solves in ms, bandwidth in GB/s",
    header=(
        "MiB a sweep reads",
        "sweep, 1 thread",
        "2 threads",
        "speedup",
        "cores used",
        "GB/s, 1 thread",
        "2 threads",
        "stream GB/s",
        "solve, 1 thread",
        "2 threads",
        "speedup",
    ),
    reads=("threads", "sweeps"),
    figures=thread_figures,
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
    rows=thread_rows,
)
