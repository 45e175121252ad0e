"""The make goals that take a minute or more say what they are doing as they go."""

import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

CHECKOUT = Path(__file__).resolve().parents[2]


def test_the_wheel_install_shows_the_build_as_it_goes():
    make = shutil.which("make") or pytest.skip("no make")
    # Inside the toolchain, as make's own goals run; --dry-run only prints the recipe.
    recipe = subprocess.run(
        [make, "--dry-run", "--no-print-directory", "-C", str(CHECKOUT), "installed-test"],
        env={**os.environ, "ZELVANE_IN_TOOLCHAIN": "1"},
        capture_output=True,
        text=True,
        check=True,
    ).stdout
    install = re.search(r"-m pip install((?:[^\n]*\\\n)*[^\n]*)", recipe)
    assert install, recipe
    options = install.group(1).replace("\\\n", " ").split()
    assert "--verbose" in options, options
    assert not {"--quiet", "-q"} & set(options), options
