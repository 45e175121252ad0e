"""A run's results as a JSON file in bench/results/, named by when the run started and
the processor it ran on: all that the report is rendered from."""

import json
import re
from pathlib import Path

FOLDER = Path(__file__).resolve().parent / "results"


def processor_of(run):
    """As in "AMD EPYC, family 26, model 2", with what /proc/cpuinfo said of it."""
    machine = run["machine"]
    parts = [machine["processor"] or "unknown processor"]
    parts += [f"{field} {machine[field]}" for field in ("family", "model") if machine[field]]
    return ", ".join(parts)


def name_of(run):
    """As in 2025-01-31-1405-amd-epyc-family-26-model-2.json: the start in UTC."""
    stamp = run["started"][:16].replace("T", "-").replace(":", "")
    processor = re.sub(r"[^a-z0-9]+", "-", processor_of(run).lower()).strip("-")
    return f"{stamp}-{processor}.json"


def write(run):
    """Writes run to its file in FOLDER and returns the file's path."""
    FOLDER.mkdir(exist_ok=True)
    path = FOLDER / name_of(run)
    path.write_text(json.dumps(run, indent=1) + "\n")
    return path


def read(path):
    return json.loads(Path(path).read_text())
