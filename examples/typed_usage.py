"""Calls each of the nine functions from fully annotated code.

`mypy --strict examples/typed_usage.py` checks these calls against the stubs that
the installed wheel ships, as an editor would.

    python3 examples/typed_usage.py
"""

import _zelvane_core as zc
import numpy as np
import numpy.typing as npt

TransitionIndex = list[list[tuple[int, int]]]
SUP_NORM = 1


def ring_table(n_states: int) -> npt.NDArray[np.float64]:
    """States on a ring: action 0 stays (reward 0), action 1 steps on (reward 1)."""
    rows = [
        row
        for state in range(n_states)
        for row in ((state, 0, state, 1.0, 0.0), (state, 1, (state + 1) % n_states, 1.0, 1.0))
    ]
    return np.array(rows, dtype=np.float64)


def summary(result: zc.SolverResult) -> str:
    """SolverResult types the dict a solver returns; it exists only in the stubs,
    so it may appear in annotations, which Python 3.14 does not evaluate on its own."""
    labels: list[int] = result["policy_idx"]
    return f"{labels} after {result['n_iter']} iterations"


def main() -> None:
    n_states = 4
    table = ring_table(n_states)
    index: TransitionIndex = zc.build_transition_index(table)
    v_init = [0.0] * n_states

    planned = [
        zc.vi_cpp(table, index, n_states, 0.9, 1e-9, v_init, 1000, SUP_NORM),
        zc.vigs_cpp(table, index, n_states, 0.9, 1e-9, v_init, 1000, SUP_NORM),
        zc.pi_cpp(table, index, n_states, 0.9, 1e-9, v_init, [0] * n_states, 1000, SUP_NORM),
    ]
    learned = [
        zc.qlearning_cpp(table, index, n_states, 0.9, 0.1, 0.5, 0, 2000, 7),
        zc.sarsa_cpp(table, index, n_states, 0.9, 0.1, 0.5, 0, 2000, 7),
    ]
    for result in planned + learned:
        print(summary(result))

    values: list[float] = planned[0]["value"]
    previous: list[float] = planned[1]["value"]
    distances: tuple[float, float, float] = (
        zc.sup_norm(values, previous),
        zc.relative_sup_norm(values, previous),
        zc.euclidean_norm(values, previous),
    )
    print(distances)


if __name__ == "__main__":
    main()
