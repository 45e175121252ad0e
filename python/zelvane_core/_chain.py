"""The Markov chain of a policy: its transition matrix, its expected rewards, and the
closed classes of its states."""

from dataclasses import dataclass
from types import ModuleType
from typing import TYPE_CHECKING

import numpy as np
import numpy.typing as npt

from . import _arguments as arguments
from ._model import Model
from ._solve import checked_model
from ._sparse import scipy_sparse
from ._table_rules import NEXT_STATE, PROBABILITY, REWARD, action_first_rows

if TYPE_CHECKING:
    from scipy.sparse import csr_array  # type: ignore[import-untyped]

LISTED = 5


@dataclass(frozen=True, eq=False)
class PolicyChain:
    """The Markov chain that a policy, one action per state, makes of a model.

    - ``matrix``: a ``scipy.sparse.csr_array`` of shape (n_states, n_states):
      ``matrix[s, t]`` is the chance that the policy's action in state s leads to
      t. The probabilities of the action's rows that share a next state are summed
      in row order, from +0.0; rows of probability 0 are left out, so that every
      stored entry is a step the walk can take. A row sums to 1 as the action's
      probabilities do (within 1e-9, as :meth:`Model.from_table` checks).
    - ``rewards``: the expected reward of each state's action, over its rows in
      order from +0.0, ``r += reward * probability``: the value of that action at
      gamma 0, as :func:`action_values` gives it, bit for bit.
    """

    matrix: csr_array
    rewards: npt.NDArray[np.float64]

    def __repr__(self) -> str:
        return f"PolicyChain({len(self.rewards)} states, {self.matrix.nnz} transitions)"


def policy_chain(model: Model, actions: npt.ArrayLike) -> PolicyChain:
    """The transition matrix and expected rewards of the policy that takes, in each
    state, the action at position ``actions[state]`` (needs scipy)."""
    model = checked_model(model)
    positions = arguments.positions("actions", actions, model.n_actions)
    return chain_of(model, positions, scipy_sparse("policy_chain"))


def chain_of(model: Model, positions: npt.NDArray[np.int64], sparse: ModuleType) -> PolicyChain:
    """The chain of checked action positions."""
    table, n_states = model.table, model.n_states
    starts = np.r_[action_first_rows(table), len(table)]
    chosen = np.cumsum(model.n_actions) - model.n_actions + positions
    lengths = starts[chosen + 1] - starts[chosen]
    states = np.repeat(np.arange(n_states), lengths)
    rows = np.repeat(starts[chosen], lengths) + (
        np.arange(len(states)) - np.repeat(np.cumsum(lengths) - lengths, lengths)
    )
    probabilities = table[rows, PROBABILITY]
    rewards = ordered_sums(table[rows, REWARD] * probabilities, states, n_states)

    happens = probabilities > 0.0
    pairs = states[happens] * n_states + table[rows[happens], NEXT_STATE].astype(np.int64)
    entries, entry_of_row = np.unique(pairs, return_inverse=True)
    data = ordered_sums(probabilities[happens], entry_of_row, len(entries))
    row_starts = np.r_[0, np.cumsum(np.bincount(entries // n_states, minlength=n_states))]
    matrix = sparse.csr_array((data, entries % n_states, row_starts), shape=(n_states, n_states))
    return PolicyChain(matrix=matrix, rewards=rewards)


def ordered_sums(
    terms: npt.NDArray[np.float64], groups: npt.NDArray[np.int64], n_groups: int
) -> npt.NDArray[np.float64]:
    """The sum of each group's terms, from +0.0, in the order the terms come in."""
    order = np.argsort(groups, kind="stable")
    sorted_groups = groups[order]
    firsts = np.flatnonzero(np.r_[True, sorted_groups[1:] != sorted_groups[:-1]])
    sizes = np.diff(np.r_[firsts, len(groups)])
    rank = np.arange(len(groups)) - np.repeat(firsts, sizes)
    by_rank = order[np.argsort(rank, kind="stable")]
    sums = np.zeros(n_groups)
    # One addition per group at a time: the k-th terms of all groups together.
    taken = 0
    for count in np.bincount(rank).tolist():
        adding = by_rank[taken : taken + count]
        sums[groups[adding]] += terms[adding]
        taken += count
    return sums


def closed_classes(matrix: csr_array, sparse: ModuleType) -> list[npt.NDArray[np.int64]]:
    """The chain's closed communicating classes, each of states that reach one another
    and nothing else, in increasing order of their first state: the sets that a walk
    never leaves once in them, whose states are its recurrent ones."""
    n_states = matrix.shape[0]
    _, class_of = sparse.csgraph.connected_components(matrix, directed=True, connection="strong")
    starts = np.repeat(np.arange(n_states), np.diff(matrix.indptr))
    leaving = class_of[starts] != class_of[matrix.indices]
    open_classes = np.unique(class_of[starts[leaving]])
    recurrent = np.flatnonzero(~np.isin(class_of, open_classes))
    by_class = recurrent[np.argsort(class_of[recurrent], kind="stable")]
    splits = np.flatnonzero(np.diff(class_of[by_class])) + 1
    classes = [members.astype(np.int64) for members in np.split(by_class, splits)]
    return sorted(classes, key=lambda members: int(members[0]))


def listed(states: npt.NDArray[np.int64]) -> str:
    """The first few states, for a message."""
    shown = ", ".join(str(state) for state in states[:LISTED].tolist())
    return shown + (", ..." if len(states) > LISTED else "")
