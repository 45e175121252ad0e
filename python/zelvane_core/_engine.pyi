"""The engine of zelvane_core: prepared models, swept without the interpreter lock."""

from collections.abc import Callable
from typing import Final, TypedDict, Unpack

import numpy as np
import numpy.typing as npt

Floats = npt.NDArray[np.float64]
Ints = npt.NDArray[np.int32]
Progress = Callable[[int, float], object] | None
# values, labels, sweeps or iterations, the change the stopping test measured last
Planned = tuple[Floats, Ints, int, float]

class EngineCall(TypedDict):
    """A planner call as the engine's runs take it, by keyword."""

    gamma: float
    theta: float
    v_init: Floats
    max_iter: int
    norm: int

class TableFault:
    rule: Final[str]
    row: Final[int]
    end_row: Final[int]
    value: Final[float]
    state: Final[float]
    label: Final[float]
    previous_state: Final[float]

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
        self, *, in_place: bool, threads: int, progress: Progress, **call: Unpack[EngineCall]
    ) -> Planned: ...
    def policy_iteration(
        self, *, policy_init: npt.NDArray[np.integer], **call: Unpack[EngineCall]
    ) -> Planned: ...
    def evaluate_policy(
        self,
        *,
        in_place: bool,
        actions: npt.NDArray[np.integer],
        threads: int,
        progress: Progress,
        **call: Unpack[EngineCall],
    ) -> Planned: ...
    def action_values(self, values: Floats, gamma: float) -> Floats: ...
    def finite_horizon(
        self, gamma: float, terminal_values: Floats, horizon: int, threads: int
    ) -> tuple[Floats, Ints, Ints]: ...
    def modified_policy_iteration(
        self, *, evaluation_sweeps: int, threads: int, **call: Unpack[EngineCall]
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
