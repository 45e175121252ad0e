import sys
from pathlib import Path

# The examples import the modules beside them, as they do when run as scripts.
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "examples"))
