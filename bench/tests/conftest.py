import sys
from pathlib import Path

# The benchmark's modules import each other as the scripts beside them do.
sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
