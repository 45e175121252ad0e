"""A model: the transition table, its index and its number of states, checked once."""

from collections.abc import Sequence
from typing import Self

import numpy as np
import numpy.typing as npt

from . import _arguments as arguments
from . import _engine
from ._gymnasium import gymnasium_table
from ._table_array import Table, refuse_oversized, table_array
from ._table_rules import (
    ACTION,
    NEXT_STATE,
    STATE,
    check_index,
    check_table,
)

Index = list[list[tuple[int, int]]]


class Model:
    """A finite Markov decision process as the module takes it.

    Made by :meth:`from_table`, :meth:`from_arrays` or :meth:`from_gymnasium`, which
    check the table once and build its index; the solvers then take it as it is.
    ``Model(table, index)`` checks the table as :meth:`from_table` does, and the
    index against the one ``build_transition_index`` makes of the table, range for
    range, naming the first state and action where they differ. A model holds its
    own read-only table (see :meth:`from_table`), so nothing done later to the
    arrays it was made from changes its results, and its parts cannot be replaced.

    - ``table``: the float64 transition table, read-only, one row per transition
      (state, action label, next state, probability, reward), grouped by state and,
      within a state, by action.
    - ``index``: for every state, the half-open row ranges of its actions, as
      ``_zelvane_core.build_transition_index`` makes them.
    - ``n_states``: the number of states.
    - ``n_actions``: the number of actions of every state, read-only.

    An action is named by its *position* in its state's list of ranges (from 0), as
    policy iteration and :func:`evaluate_policy` take it; its *label* is column 1 of
    its rows, as the solvers report it. :meth:`positions_of` and :meth:`labels_of`
    turn one into the other.
    """

    __slots__ = ("_index", "_labels", "_n_actions", "_offsets", "_prepared", "_table")

    def __init__(self, table: npt.ArrayLike, index: Sequence[Sequence[tuple[int, int]]]) -> None:
        """A model of a table and its index, both checked (see the class)."""
        array = table_array(table, own=True)
        check_table(array)
        self._hold(array)
        check_index(index, self._prepared.index(), "index")

    @classmethod
    def from_table(cls, table: npt.ArrayLike, *, n_states: int | None = None) -> Self:
        """A model of a transition table, checked.

        ``table`` is a 2-D float64 array (an integer one converts; a float32 one is
        refused) of rows (state, action label, next state, probability, reward) and
        maybe more columns, which the solvers ignore. It must keep the rules that
        :func:`check` lists; with ``n_states``, its states are 0 to n_states - 1.

        The model keeps a read-only copy of a float64 array, so that changing the
        array afterwards changes nothing in the model: as much memory again as the
        table, and 2 % of the time the model takes to make. A memory map opened
        read-only (``np.load(path, mmap_mode="r")``), or a view of one, is kept as
        it is; the file must then stay as it is while the model is in use. A table
        that converts (a list, an integer array) is converted once, into the
        model's own array. A table of more rows than the module numbers in 32 bits,
        or that memory cannot hold, is refused from its shape, before any of this.
        """
        if n_states is not None:
            arguments.whole_number("n_states", n_states, low=1)
        return cls._of_own_table(table_array(table, own=True), n_states)

    @classmethod
    def _of_own_table(cls, table: Table, n_states: int | None = None) -> Self:
        """A model of a float64 array that nothing else can change, checked."""
        table.flags.writeable = False
        check_table(table, n_states)
        model = cls.__new__(cls)
        model._hold(table)
        return model

    def _hold(self, table: Table) -> None:
        """Prepares the engine's model of the checked table: its index, its checks and,
        once its sweeps pay for one, its compact copy, all kept for the model's life."""
        self._table = table
        self._prepared = _engine.PreparedModel(table)
        self._index: Index | None = None
        self._n_actions, first_rows = self._prepared.actions()
        self._n_actions.flags.writeable = False
        self._offsets = np.concatenate(([0], np.cumsum(self._n_actions)))
        self._labels = np.trunc(table[first_rows, ACTION]).astype(np.int64)

    @property
    def table(self) -> Table:
        return self._table

    @property
    def index(self) -> Index:
        if self._index is None:
            self._index = self._prepared.index()
        return self._index

    @property
    def n_states(self) -> int:
        return self._prepared.n_states

    @property
    def n_actions(self) -> npt.NDArray[np.int64]:
        return self._n_actions

    @classmethod
    def from_arrays(
        cls,
        states: npt.ArrayLike,
        actions: npt.ArrayLike,
        next_states: npt.ArrayLike,
        probabilities: npt.ArrayLike,
        rewards: npt.ArrayLike,
        *,
        n_states: int | None = None,
    ) -> Self:
        """A model of five equally long columns, one entry per transition.

        The rows are grouped by state and then by action label, in increasing
        order; the rows of one action keep the order they are given in.
        """
        if n_states is not None:
            arguments.whole_number("n_states", n_states, low=1)
        columns = {
            "states": states,
            "actions": actions,
            "next_states": next_states,
            "probabilities": probabilities,
            "rewards": rewards,
        }
        return cls._of_own_table(_grouped_table(columns), n_states)

    @classmethod
    def from_gymnasium(cls, env: object, *, episodic: bool = True) -> Self:
        """A model of a gymnasium environment with a known model, from
        ``env.unwrapped.P``: state -> action -> [(probability, next state, reward,
        terminated)], one row per outcome. gymnasium's states and actions keep
        their numbers, and its actions are their own labels and positions.

        With ``episodic`` (the default), an episode ends on a terminated outcome:
        nothing is earned after it.

        - A state that only terminated outcomes enter (FrozenLake's holes and goal,
          CliffWalking's goal) is made absorbing: each of its actions stays there
          with reward 0, so it is worth 0.
        - A terminated outcome into a state that other outcomes enter too (Taxi's
          drop-off) leads instead to one state added after gymnasium's, numbered
          ``len(P)``, absorbing with reward 0 under one action labelled 0. The
          model then has one state more than the environment.

        With ``episodic=False``, ``P`` is read as it is, ``terminated`` ignored: an
        episode goes on from the next state for ever.
        """
        episodic = arguments.flag("episodic", episodic)
        return cls._of_own_table(gymnasium_table(env, episodic=episodic))

    def absorbing_states(self) -> npt.NDArray[np.int64]:
        """The states whose every row leads back to the state itself, in order."""
        states = self.table[:, STATE].astype(np.int64)
        stays = self.table[:, NEXT_STATE] == self.table[:, STATE]
        rows_that_stay = np.bincount(states, weights=stays, minlength=self.n_states)
        rows = np.bincount(states, minlength=self.n_states)
        return np.flatnonzero(rows_that_stay == rows).astype(np.int64)

    def with_restarts(self, *, terminal: npt.ArrayLike | None = None, start: int = 0) -> Model:
        """A model in which every row of a terminal state leads to ``start``, so that a
        learner's one long trajectory plays one episode after another.

        ``terminal`` defaults to :meth:`absorbing_states`. Only next states change:
        the rows keep their places, so positions and labels stay. It is another
        model, in which a terminal state is worth gamma times the start's value:
        learn on it, judge the policies learned on the original model.
        """
        start = arguments.whole_number("start", start, low=0, high=self.n_states - 1)
        if terminal is None:
            chosen = self.absorbing_states()
        else:
            chosen = _state_numbers("terminal", terminal, self.n_states)
        restarted = np.array(self.table, dtype=np.float64)
        restarted[np.isin(restarted[:, STATE], chosen), NEXT_STATE] = start
        return Model._of_own_table(restarted)

    def positions_of(self, labels: npt.ArrayLike) -> npt.NDArray[np.int64]:
        """The position of each state's action labelled ``labels[state]``."""
        wanted = _state_numbers("labels", labels, None)
        if wanted.shape != (self.n_states,):
            raise ValueError(
                f"labels must be {self.n_states} action labels, one per state; "
                f"got {arguments.shown(np.asarray(labels))}"
            )
        found, positions = self._find(wanted)
        arguments.refuse_first(
            ~found,
            lambda state: (
                f"labels[{state}] = {wanted[state]} is not an action label of "
                f"state {state}, whose labels are "
                f"{self._labels[self._offsets[state] : self._offsets[state + 1]].tolist()}"
            ),
        )
        return positions

    def labels_of(self, actions: npt.ArrayLike) -> npt.NDArray[np.int64]:
        """The label of each state's action at position ``actions[state]``."""
        positions = arguments.positions("actions", actions, self.n_actions)
        labels: npt.NDArray[np.int64] = self._labels[self._offsets[:-1] + positions]
        return labels

    def _solved_positions(
        self, labels: npt.NDArray[np.int64], values: npt.NDArray[np.float64] | None = None
    ) -> npt.NDArray[np.int64]:
        """The positions of the actions whose labels a solver reports. With the values
        of a planner's sweep: a state none of whose actions is worth more than -inf
        gets -inf and label 0, which need not be its own: position 0."""
        positions = self._prepared.positions_of_labels(labels)
        positions[positions < 0] = 0
        if values is not None:
            positions[values == -np.inf] = 0
        return positions

    def _find(
        self, labels: npt.NDArray[np.int64]
    ) -> tuple[npt.NDArray[np.bool_], npt.NDArray[np.int64]]:
        # A state's labels differ from each other: at most one action matches.
        matches = np.flatnonzero(self._labels == np.repeat(labels, self.n_actions))
        states = np.repeat(np.arange(self.n_states), self.n_actions)[matches]
        found = np.zeros(self.n_states, dtype=np.bool_)
        found[states] = True
        positions = np.zeros(self.n_states, dtype=np.int64)
        positions[states] = matches - self._offsets[states]
        return found, positions

    def __repr__(self) -> str:
        return (
            f"Model({self.n_states} states, {int(self.n_actions.sum())} actions, "
            f"{len(self.table)} rows)"
        )


def _grouped_table(columns: dict[str, npt.ArrayLike]) -> Table:
    """The table of five equally long columns, its rows grouped by state and then by
    action label; the rows of one action keep their order."""
    arrays = [_column(name, value) for name, value in columns.items()]
    lengths = {len(array) for array in arrays}
    if len(lengths) != 1:
        shapes = ", ".join(
            f"{name} {len(array)}" for name, array in zip(columns, arrays, strict=True)
        )
        raise ValueError(f"the five arrays must be equally long; got lengths {shapes}")
    refuse_oversized((lengths.pop(), len(arrays)), copies=True)
    table = np.column_stack(arrays).astype(np.float64, copy=False)
    order = np.lexsort((table[:, ACTION], table[:, STATE]))
    grouped: Table = table[order]
    return grouped


def _column(name: str, value: npt.ArrayLike) -> npt.NDArray[np.generic]:
    column = np.asarray(value)
    if column.dtype.kind == "f" and column.dtype.itemsize < 8:
        raise ValueError(
            f"{name} has dtype {column.dtype}, whose 0.1 is not 0.1: build it in float64"
        )
    if column.dtype.kind not in "iuf" or column.ndim != 1:
        raise TypeError(f"{name} must be a 1-D array of numbers; got {arguments.shown(column)}")
    return column


def _state_numbers(name: str, value: npt.ArrayLike, n_states: int | None) -> npt.NDArray[np.int64]:
    array = np.asarray(value)
    if array.dtype.kind not in "iuf" or array.ndim > 1:
        raise TypeError(f"{name} must be whole numbers; got {arguments.shown(value)}")
    numbers = arguments.whole_numbers(name, array.reshape(-1), "whole numbers")
    if n_states is not None:
        arguments.refuse_first(
            (numbers < 0) | (numbers >= n_states),
            lambda bad: (
                f"{name} must be states in [0, {n_states}); got {name}[{bad}] = {numbers[bad]}"
            ),
        )
    return numbers
