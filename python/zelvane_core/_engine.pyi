"""The engine of zelvane_core: prepared models, swept without the interpreter lock."""

from collections.abc import Callable

import numpy as np
import numpy.typing as npt

Floats = npt.NDArray[np.float64]
Ints = npt.NDArray[np.int32]
Progress = Callable[[int, float], object] | None
# values, labels, sweeps or iterations, the change the stopping test measured last
Planned = tuple[Floats, Ints, int, float]

class TableFault:
    @property
    def rule(self) -> str: ...
    @property
    def row(self) -> int: ...
    @property
    def end_row(self) -> int: ...
    @property
    def value(self) -> float: ...
    @property
    def state(self) -> float: ...
    @property
    def label(self) -> float: ...
    @property
    def previous_state(self) -> float: ...

def check_table_rules(
    table: npt.NDArray[np.float64], n_states: int
) -> tuple[int, TableFault | None]: ...

class PreparedModel:
    def __init__(self, table: npt.NDArray[np.float64]) -> None: ...
    @property
    def n_states(self) -> int: ...
    def index(self) -> list[list[tuple[int, int]]]: ...
    def held_bytes(self) -> int: ...
    def index_matches_table(self) -> bool: ...
    def actions(self) -> tuple[npt.NDArray[np.int64], npt.NDArray[np.int64]]: ...
    def positions_of_labels(self, labels: npt.NDArray[np.int64]) -> npt.NDArray[np.int64]: ...
    def value_iteration(
        self,
        in_place: bool,
        gamma: float,
        theta: float,
        v_init: Floats,
        max_iter: int,
        norm: int,
        threads: int,
        progress: Progress,
    ) -> Planned: ...
    def policy_iteration(
        self,
        gamma: float,
        theta: float,
        v_init: Floats,
        policy_init: npt.NDArray[np.integer],
        max_iter: int,
        norm: int,
    ) -> Planned: ...
    def evaluate_policy(
        self,
        in_place: bool,
        actions: npt.NDArray[np.integer],
        gamma: float,
        theta: float,
        v_init: Floats,
        max_iter: int,
        norm: int,
        threads: int,
        progress: Progress,
    ) -> Planned: ...
    def action_values(self, values: Floats, gamma: float) -> Floats: ...
    def finite_horizon(
        self, gamma: float, terminal_values: Floats, horizon: int, threads: int
    ) -> tuple[Floats, Ints, Ints]: ...
    def modified_policy_iteration(
        self,
        gamma: float,
        theta: float,
        v_init: Floats,
        max_iter: int,
        norm: int,
        evaluation_sweeps: int,
        threads: int,
    ) -> Planned: ...
    def relative_value_iteration(
        self, theta: float, max_iter: int, reference_state: int, threads: int
    ) -> tuple[float, float, Floats, Ints, Ints, int]: ...
    def simulate(
        self, actions: npt.NDArray[np.integer], start_state: int, n_steps: int, seed: int
    ) -> tuple[Ints, Ints, Ints, Floats]: ...
    def learn(
        self,
        sarsa: bool,
        gamma: float,
        epsilon_min: float,
        alpha: float,
        start_state: int,
        n_steps: int,
        seed: int,
    ) -> tuple[Floats, Ints, int]: ...
