"""The Python sessions in README.md print what they show."""

import doctest
from pathlib import Path

CHECKOUT = Path(__file__).resolve().parents[2]
README = CHECKOUT / "README.md"


def test_readme_sessions(monkeypatch):
    # The README imports examples/check_model.py as a user would, from the import path.
    monkeypatch.syspath_prepend(CHECKOUT / "examples")
    results = doctest.testfile(
        str(README), module_relative=False,
        optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE,
    )
    assert results.attempted > 0
    assert results.failed == 0
