"""The examples folder, and its scripts run as a user runs them."""

import subprocess
import sys
from pathlib import Path

EXAMPLES = Path(__file__).resolve().parents[2] / "examples"


def run_example(script, *args, timeout, status=0):
    """Runs examples/script with args in a fresh interpreter; the finished process,
    once it exited with status."""
    completed = subprocess.run(
        [sys.executable, str(EXAMPLES / script), *args],
        capture_output=True,
        text=True,
        encoding="utf-8",
        timeout=timeout,
    )
    assert completed.returncode == status, completed.stderr
    return completed
