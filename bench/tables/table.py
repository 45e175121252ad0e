"""One table of the report and the targets its rows are marked against. A target holds
its text and its test, and a table its columns, its rows and its paragraph of the
legend, so that the legend and the marks cannot tell different stories."""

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
class Table:
    title: str
    header: tuple[str, ...]  # after the model's name; the targets' column comes after these
    reads: tuple[str, ...]  # the measurements a model needs for a row here
    figures: Callable[[dict, dict], Any]  # of a model's results and the machine
    legend: tuple[str, ...]  # paragraphs, the first naming the table
    rows: Callable[[Any], list[list[str]]]  # of the figures: the model's rows, without its name
    targets: tuple[Target, ...] = ()

    def columns(self):
        return ["model", *self.header] + (["targets"] if self.targets else [])

    def body(self, run):
        """The rows of every model of run that has all this table reads, each begun by
        the model's name; a model's marks stand in its last row."""
        body = []
        for result in run["models"]:
            if not all(measurement in result for measurement in self.reads):
                continue
            figures = self.figures(result, run["machine"])
            rows = [[result["model"]["name"], *row] for row in self.rows(figures)]
            if self.targets:
                marks = " ".join(filter(None, (target.mark(figures) for target in self.targets)))
                for row in rows[:-1]:
                    row.append("")
                rows[-1].append(marks)
            body += rows
        return body
