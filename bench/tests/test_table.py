"""A table's rows as the report prints them: each begun by its model's name, the marks in
a model's last row, and no row for a model that lacks a measurement the table reads."""

from tables.table import Column, Table, Target, one_row_table


def two_row_table():
    return Table(
        title="t",
        header=("what", "ns"),
        figures=lambda timing, machine: (timing, machine["scale"]),
        legend=("t",),
        rows=lambda f: [["best", str(f[0] * f[1])], ["worst", str(2 * f[0] * f[1])]],
        targets=(
            Target("T1", "fast", lambda f: f[0] < 10),
            Target("T2", "only when large", lambda f: None if f[0] < 100 else f[0] < 1000),
        ),
    )


def test_rows_begin_with_the_model_and_end_with_its_marks():
    run = {
        "machine": {"scale": 3},
        "models": [
            {"model": {"name": "small"}, "timing": 5},
            {"model": {"name": "no timing"}},
            {"model": {"name": "large"}, "timing": 200},
        ],
    }
    table = two_row_table()
    assert table.headings() == ["model", "what", "ns", "targets"]
    assert table.body(run) == [
        ["small", "best", "15", ""],
        ["small", "worst", "30", "T1:ok"],
        ["large", "best", "600", ""],
        ["large", "worst", "1200", "T1:NO T2:ok"],
    ]


def test_a_one_row_table_writes_each_column_from_the_figures():
    table = one_row_table(
        title="t",
        figures=lambda timing, machine: timing * machine["scale"],
        columns=(Column("ns", str), Column("us", lambda f: str(f / 1e3))),
        legend=("t",),
    )
    run = {"machine": {"scale": 3}, "models": [{"model": {"name": "m"}, "timing": 500}]}
    assert table.headings() == ["model", "ns", "us"]
    assert table.body(run) == [["m", "1500", "1.5"]]
