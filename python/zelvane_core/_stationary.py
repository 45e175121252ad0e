"""The stationary distribution of a policy's chain."""

from types import ModuleType
from typing import TYPE_CHECKING

import numpy as np
import numpy.typing as npt

from . import _arguments as arguments
from ._chain import LISTED, chain_of, closed_classes, listed
from ._model import Model
from ._solve import checked_model
from ._sparse import scipy_sparse, solved

if TYPE_CHECKING:
    from scipy.sparse import csr_array  # type: ignore[import-untyped]


def stationary_distribution(model: Model, actions: npt.ArrayLike) -> npt.NDArray[np.float64]:
    """The distribution over states that the policy's chain (:func:`policy_chain`)
    keeps: ``pi @ matrix == pi``, summing to 1 (needs scipy).

    A chain has one such distribution exactly when it has one recurrent class (a
    closed set of states that all reach one another): an irreducible chain, or one
    whose other states are transient, left for good sooner or later, and get 0. A
    periodic chain has one too; the walk's distribution need not approach it, but
    the share of time spent in each state does. A chain of several recurrent
    classes has one distribution for each, and every mix of those: it is refused,
    with ValueError naming the classes.

    Within the class, the distribution is found by one sparse linear solve: with
    the class's first state k given weight 1, the others' weights w solve
    ``w (I - P) = P[k]`` over the rest of the class, and all are divided by their sum.
    """
    model = checked_model(model)
    positions = arguments.positions("actions", actions, model.n_actions)
    sparse = scipy_sparse("stationary_distribution")
    matrix = chain_of(model, positions, sparse).matrix
    classes = closed_classes(matrix, sparse)
    if len(classes) > 1:
        shown = ", ".join("{" + listed(members) + "}" for members in classes[:LISTED])
        raise ValueError(
            f"actions make a chain of {len(classes)} recurrent classes, {shown}"
            f"{', ...' if len(classes) > LISTED else ''}: each has a stationary distribution "
            "of its own, and so has every mix of them; pass actions whose chain has one"
        )
    (members,) = classes
    distribution = np.zeros(model.n_states)
    distribution[members] = within_class(matrix[members, :][:, members], sparse)
    return distribution


def within_class(matrix: csr_array, sparse: ModuleType) -> npt.NDArray[np.float64]:
    """The stationary distribution of an irreducible chain."""
    size = matrix.shape[0]
    if size == 1:
        return np.ones(1)
    rest = matrix[1:, :][:, 1:]
    system = (sparse.identity(size - 1, format="csr") - rest).T
    from_first = np.asarray(matrix[[0], :][:, 1:].toarray(), dtype=np.float64).ravel()
    weights = np.concatenate((np.ones(1), solved(sparse, system, from_first)))
    distribution: npt.NDArray[np.float64] = weights / weights.sum()
    return distribution
