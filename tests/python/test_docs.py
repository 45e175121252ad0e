"""The Python sessions of the documentation and of README.md print what they show."""

import doctest
from pathlib import Path

import pytest

CHECKOUT = Path(__file__).resolve().parents[2]
PAGES = [
    page
    for page in [*sorted((CHECKOUT / "docs").rglob("*.md")), CHECKOUT / "README.md"]
    if ">>>" in page.read_text(encoding="utf-8")
]


@pytest.mark.parametrize("page", PAGES, ids=[str(p.relative_to(CHECKOUT)) for p in PAGES])
def test_sessions_of_the_page(page, capsys):
    results = doctest.testfile(
        str(page),
        module_relative=False,
        encoding="utf-8",
        optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE,
    )
    assert results.failed == 0, capsys.readouterr().out
