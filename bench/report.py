"""Renders a run of the benchmark from its results file alone: the machine, each table
with its targets' marks, and the legend that explains them; prints it as text and
writes it as Markdown too when asked.

    python3 bench/report.py bench/results/FILE.json [--markdown PATH]
"""

import argparse
import textwrap

import results_file
from tables import (
    by_max_iter,
    calls,
    finite_horizon,
    learners,
    memory,
    methods,
    model_memory,
    package,
    simulation,
    sweeps,
    threads,
)

TABLES = [
    sweeps.TABLE,
    calls.TABLE,
    learners.TABLE,
    memory.TABLE,
    by_max_iter.TABLE,
    package.TABLE,
    threads.TABLE,
    model_memory.TABLE,
    methods.TABLE,
    finite_horizon.TABLE,
    simulation.TABLE,
]
LEGEND_WIDTH = 93


def machine_line(run):
    machine = run["machine"]
    loads = machine["loads"]
    return (
        f"machine: {results_file.processor_of(run)}, {machine['cores']} cores; load average "
        f"(1 min) at start {loads[0]:.2f}, during the run {min(loads):.2f} to {max(loads):.2f}; "
        f"streaming read {1 / machine['stream_read_ns_per_byte']:.1f} GB/s; first touch of a "
        f"fresh 4 KiB page {machine['first_touch_ns'] / 1e3:.1f} us; one dependent addition "
        f"{machine['dependent_add_ns']:.2f} ns; process peak "
        f"{machine['peak_bytes'] / 2**20:,.0f} MiB; "
        + ("numba absent" if machine["numba"] is None else f"numba {machine['numba']}")
    )


def run_line(run):
    max_rows, words = run["selection"]["max_rows"], run["selection"]["models"]
    chosen = "every model"
    if words is not None:
        chosen = "the models whose names contain " + " or ".join(words)
    if max_rows is not None:
        chosen += f", of at most about {max_rows:,.0f} rows"
    return f"run: started {run['started']}, {chosen}"


def text_lines(title, header, rows):
    widths = [max(len(cell) for cell in column) for column in zip(header, *rows, strict=True)]

    def line(cells):
        return "  ".join(cell.ljust(width) for cell, width in zip(cells, widths, strict=True))

    return [title, line(header), "-" * len(line(header))] + [line(row) for row in rows]


def markdown_lines(title, header, rows):
    return (
        [
            f"**{title}**",
            "",
            "| " + " | ".join(header) + " |",
            "|" + "|".join("---" for _ in header) + "|",
        ]
        + ["| " + " | ".join(row) + " |" for row in rows]
        + [""]
    )


def legend(tables):
    """Each table's paragraphs, then every target."""
    lines = []

    def add(paragraph, indent):
        lines.extend(
            textwrap.wrap(
                paragraph,
                LEGEND_WIDTH,
                initial_indent=indent,
                subsequent_indent="  ",
                break_on_hyphens=False,
            )
        )

    for table in tables:
        for number, paragraph in enumerate(table.legend):
            add(paragraph, "  " if number else "")
    targets = [f"{target.name} {target.text}" for table in tables for target in table.targets]
    if targets:
        add("Targets, each ok or NO: " + "; ".join(targets) + ".", "")
    return "\n".join(lines)


def render(run):
    """The report of run as text and as Markdown."""
    text = [run_line(run), machine_line(run)]
    markdown = [text[0], "", text[1], ""]
    shown = []
    for table in TABLES:
        rows = table.body(run)
        if rows:
            shown.append(table)
            text += ["", *text_lines(table.title, table.headings(), rows)]
            markdown += markdown_lines(table.title, table.headings(), rows)
    explained = legend(shown)
    text += ["", explained]
    markdown += ["```text", explained, "```"]
    return "\n".join(text) + "\n", "\n".join(markdown) + "\n"


def publish(run, markdown_path):
    """Prints the report of run, and writes it as Markdown to markdown_path unless
    that is None."""
    text, markdown = render(run)
    print(text, end="")
    if markdown_path is not None:
        with open(markdown_path, "w") as out:
            out.write(markdown)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("results", help="a results file that bench/run.py wrote")
    parser.add_argument("--markdown", help="also write the report to this file as Markdown")
    args = parser.parse_args()
    publish(results_file.read(args.results), args.markdown)


if __name__ == "__main__":
    main()
