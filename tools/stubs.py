"""Writes the type stubs of _zelvane_core: pybind11-stubgen's, with the parameters named.

The module gives its parameters no names, so pybind11 calls them arg0, arg1, ...
in the signatures and docstrings it makes, which stay as they are. The stubs take
the names from PARAMETERS, mark them positional-only as they are at run time, and
type the solvers' result as a TypedDict.

    PYTHONPATH=build/python python3 tools/stubs.py bindings/_zelvane_core.pyi
"""

import argparse
import re
import subprocess
import sys
import tempfile
from pathlib import Path

MODULE = "_zelvane_core"

# The arguments every solver starts with: the model and its discount.
MODEL = ("transition_matrix", "transition_index", "n_states", "gamma")
VALUE_ITERATION = (*MODEL, "theta", "v_init", "max_iter", "norm")
POLICY_ITERATION = (*MODEL, "theta", "v_init", "policy_init", "max_iter", "norm")
LEARNER = (*MODEL, "epsilon_min", "alpha", "start_state", "n_steps", "seed")

PARAMETERS = {
    "build_transition_index": ("transition_matrix",),
    "vi_cpp": VALUE_ITERATION,
    "vigs_cpp": VALUE_ITERATION,
    "pi_cpp": POLICY_ITERATION,
    "qlearning_cpp": LEARNER,
    "sarsa_cpp": LEARNER,
    "sup_norm": ("x", "y"),
    "relative_sup_norm": ("x", "y"),
    "euclidean_norm": ("x", "y"),
}

# The solvers are the functions that return a dict.
SOLVER_RESULT = '''
class SolverResult(typing.TypedDict):
    """What every solver returns: a plain dict at run time, named only in these stubs."""

    value: list[float]
    policy_idx: list[int]
    n_iter: int

'''

DEF = re.compile(r"^def (\w+)\((.*)\) -> (.+):$", re.MULTILINE)
POSITIONAL = re.compile(r"\barg(\d+): ")


def generated_by_stubgen() -> str:
    with tempfile.TemporaryDirectory() as output:
        subprocess.run(
            [sys.executable, "-m", "pybind11_stubgen", "--exit-code", "-o", output, MODULE],
            check=True,
        )
        return (Path(output) / f"{MODULE}.pyi").read_text()


def with_names(match: re.Match[str]) -> str:
    function, parameters, result = match.groups()
    if function not in PARAMETERS:
        sys.exit(f"{MODULE}.{function} is not in PARAMETERS: name its parameters there")
    names = PARAMETERS[function]
    positions = [int(position) for position in POSITIONAL.findall(parameters)]
    if positions != list(range(len(names))):
        sys.exit(
            f"{MODULE}.{function} takes {len(positions)} parameters, "
            f"but PARAMETERS names {len(names)}"
        )
    parameters = POSITIONAL.sub(lambda arg: f"{names[int(arg[1])]}: ", parameters)
    if result == "dict":
        result = "SolverResult"
    return f"def {function}({parameters}, /) -> {result}:"


def named_stubs(stubs: str) -> str:
    functions = DEF.findall(stubs)
    missing = set(PARAMETERS) - {function for function, _, _ in functions}
    if missing:
        sys.exit(f"{MODULE} has no function {', '.join(sorted(missing))}")
    if "\nimport typing\n" not in stubs:
        sys.exit("pybind11-stubgen no longer imports typing")
    first_def = DEF.search(stubs).start()
    stubs = stubs[:first_def] + SOLVER_RESULT + stubs[first_def:]
    return DEF.sub(with_names, stubs)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", type=Path, help="the .pyi file to write")
    args = parser.parse_args()
    args.output.write_text(named_stubs(generated_by_stubgen()))


if __name__ == "__main__":
    main()
