"""One table of the report and the targets its rows are marked against. A target holds
its text and its test, and a table its columns, its rows and its paragraph of the
legend, so that the legend and the marks cannot tell different stories."""

import inspect
from collections.abc import Callable
from dataclasses import dataclass
from typing import Any


@dataclass(frozen=True)
class Target:
    name: str
    text: str  # what the legend says it asks, after its name
    test: Callable[[Any], bool | None]  # of a model's figures; None where it does not apply

    def mark(self, figures):
        holds = self.test(figures)
        return None if holds is None else f"{self.name}:{'ok' if holds else 'NO'}"


@dataclass(frozen=True)
class Column:
    heading: str
    cell: Callable[[Any], str]  # of a model's figures


@dataclass(frozen=True)
class Table:
    title: str
    header: tuple[str, ...]  # after the model's name; the targets' column comes after these
    # Its parameters name what it takes: measurements of a model's results, or the run's
    # machine; a model that lacks one of them has no row here.
    figures: Callable[..., Any]
    legend: tuple[str, ...]  # paragraphs, the first naming the table
    rows: Callable[[Any], list[list[str]]]  # of the figures: the model's rows, without its name
    targets: tuple[Target, ...] = ()

    def headings(self):
        return ["model", *self.header] + (["targets"] if self.targets else [])

    def figures_of(self, result, machine):
        """The figures of a model's results, None where they lack what figures takes."""
        available = {**result, "machine": machine}
        names = inspect.signature(self.figures).parameters
        if not all(name in available for name in names):
            return None
        return self.figures(**{name: available[name] for name in names})

    def body(self, run):
        """The rows of every model of run that has all this table reads, each begun by
        the model's name; a model's marks stand in its last row."""
        body = []
        for result in run["models"]:
            figures = self.figures_of(result, run["machine"])
            if figures is None:
                continue
            rows = [[result["model"]["name"], *row] for row in self.rows(figures)]
            if self.targets:
                marks = " ".join(filter(None, (target.mark(figures) for target in self.targets)))
                for row in rows[:-1]:
                    row.append("")
                rows[-1].append(marks)
            body += rows
        return body


def one_row_table(*, title, figures, columns, legend, targets=()):
    """A table of one row a model, each column's cell written from the model's figures."""
    return Table(
        title=title,
        header=tuple(column.heading for column in columns),
        figures=figures,
        legend=legend,
        rows=lambda f: [[column.cell(f) for column in columns]],
        targets=targets,
    )
