"""The exact values of a policy, from one sparse linear solve of its chain."""

from types import ModuleType

import numpy as np
import numpy.typing as npt

from . import _arguments as arguments
from ._chain import PolicyChain, chain_of, closed_classes, listed
from ._model import Model
from ._solution import Solution
from ._sparse import scipy_sparse, solved


def refuse_sweep_arguments(
    *, theta: object, max_iter: object, norm: object, v_init: object, progress: object
) -> None:
    """ValueError naming the first argument of the sweeps that a solve was given."""
    given = [
        (name, value)
        for name, value in (
            ("theta", theta),
            ("max_iter", max_iter),
            ("norm", norm),
            ("v_init", v_init),
        )
        if value is not None
    ]
    if progress is not False:
        given.append(("progress", progress))
    if given:
        name, value = given[0]
        raise ValueError(
            f"{name} is for method='sweeps' only; got {arguments.shown(value)} with method='solve'"
        )


def policy_values(model: Model, actions: npt.ArrayLike, *, gamma: float) -> Solution:
    """evaluate_policy(method="solve"): see its docstring."""
    positions = arguments.positions("actions", actions, model.n_actions)
    gamma = arguments.discount(gamma)
    sparse = scipy_sparse("evaluate_policy(method='solve')")
    chain = chain_of(model, positions, sparse)
    return Solution(
        values=_solved_values(chain, gamma, sparse),
        labels=model.labels_of(positions),
        actions=positions,
        n_iter=1,
        converged=True,
        method="evaluate_policy",
        arguments={"gamma": gamma, "method": "solve"},
    )


def _solved_values(chain: PolicyChain, gamma: float, sparse: ModuleType) -> npt.NDArray[np.float64]:
    """v = r + gamma P v. Below gamma 1, I - gamma P is invertible: one solve. At 1, the
    closed classes whose states all expect reward 0 are worth 0, and the other
    states, all transient then, solve (I - P) v = r among themselves; a closed class
    that pays makes the system singular."""
    n_states = len(chain.rewards)
    if gamma < 1.0:
        identity = sparse.identity(n_states, format="csr")
        return solved(sparse, identity - gamma * chain.matrix, chain.rewards)
    classes = closed_classes(chain.matrix, sparse)
    paying = [members for members in classes if np.any(chain.rewards[members] != 0.0)]
    if paying:
        states = np.sort(np.concatenate(paying))
        paid = int(states[np.argmax(chain.rewards[states] != 0.0)])
        raise ValueError(
            f"gamma is 1, but these actions keep the walk for ever among the recurrent "
            f"states {listed(states)}, which pay (state {paid}: expected reward "
            f"{chain.rewards[paid].item()!r}) and never reach an absorbing state of reward "
            "0, so (I - P) v = r is singular: choose gamma < 1, or actions that reach one"
        )
    rest = np.setdiff1d(np.arange(n_states), np.concatenate(classes))
    values = np.zeros(n_states)
    if rest.size:
        within = chain.matrix[rest, :][:, rest]
        identity = sparse.identity(rest.size, format="csr")
        values[rest] = solved(sparse, identity - within, chain.rewards[rest])
    return values
