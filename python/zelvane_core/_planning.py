"""The planners as the package runs them: one value for what a planner is asked, and
the engine's runs of it over a model's prepared form.

Every run is the module's call with the same arguments, bit for bit, and reports the
change that its stopping test measured last, so that whether the test or max_iter
ended it is known without running again.
"""

from collections.abc import Callable
from dataclasses import dataclass
from typing import TYPE_CHECKING

import numpy as np
import numpy.typing as npt

from . import _arguments as arguments
from ._model import Model

if TYPE_CHECKING:
    from ._engine import EngineCall, Progress
    from ._engine import Planned as Run

# The module's codes of the stopping distances.
NORMS = {"relative": 0, "sup": 1, "euclidean": 2}


@dataclass(frozen=True)
class PlannerCall:
    """The discount, the stopping test and the starting values of a planner run."""

    gamma: float
    theta: float
    norm: str
    max_iter: int
    v_init: npt.NDArray[np.float64]

    def for_engine(self) -> EngineCall:
        return {
            "gamma": self.gamma,
            "theta": self.theta,
            "norm": NORMS[self.norm],
            "max_iter": self.max_iter,
            "v_init": self.v_init,
        }

    def arguments(self) -> dict[str, object]:
        """What a Solution keeps of the call: the engine's, with the norm by name."""
        return {**self.for_engine(), "norm": self.norm}


def planner_call(
    model: Model,
    *,
    gamma: float,
    theta: float,
    norm: str,
    max_iter: object,
    v_init: npt.ArrayLike | None,
) -> PlannerCall:
    """The call of checked gamma, theta and norm, with max_iter and v_init checked
    against the model."""
    return PlannerCall(
        gamma=gamma,
        theta=theta,
        norm=norm,
        max_iter=arguments.whole_number("max_iter", max_iter, low=1),
        v_init=(
            np.zeros(model.n_states)
            if v_init is None
            else arguments.state_vector("v_init", v_init, model.n_states)
        ),
    )


@dataclass(frozen=True)
class Planned:
    """What a run gives: values, labels, the count of sweeps or iterations, and the
    change of its last pass, as its stopping test measured it."""

    values: npt.NDArray[np.float64]
    labels: npt.NDArray[np.int64]
    n_iter: int
    last_change: float

    @classmethod
    def of_run(cls, run: Run) -> Planned:
        values, labels, n_iter, last_change = run
        return cls(values, labels.astype(np.int64), n_iter, last_change)

    def converged(self, call: PlannerCall) -> bool:
        """Whether the stopping test, rather than max_iter, ended the run: the test
        stops after the pass whose change falls strictly below theta."""
        return call.theta > self.last_change


def value_iteration(
    model: Model, call: PlannerCall, *, in_place: bool, threads: int, progress: bool
) -> Planned:
    """vi_cpp, or vigs_cpp in place, with this call."""
    return _swept(
        model._prepared.value_iteration, call, progress, in_place=in_place, threads=threads
    )


def policy_iteration(
    model: Model, call: PlannerCall, policy_init: npt.NDArray[np.int64]
) -> Planned:
    """pi_cpp with this call, from the policy's action positions."""
    return Planned.of_run(
        model._prepared.policy_iteration(
            policy_init=policy_init.astype(np.int32), **call.for_engine()
        )
    )


def modified_policy_iteration(
    model: Model, call: PlannerCall, *, evaluation_sweeps: int, threads: int
) -> Planned:
    """Greedy Jacobi sweeps, each followed by evaluation_sweeps Jacobi sweeps of its
    policy's values."""
    return Planned.of_run(
        model._prepared.modified_policy_iteration(
            evaluation_sweeps=evaluation_sweeps, threads=threads, **call.for_engine()
        )
    )


def evaluate_policy(
    model: Model,
    call: PlannerCall,
    actions: npt.NDArray[np.int64],
    *,
    in_place: bool,
    threads: int,
    progress: bool,
) -> Planned:
    """vigs_cpp (or vi_cpp) over the index cut down to one action per state."""
    return _swept(
        model._prepared.evaluate_policy,
        call,
        progress,
        in_place=in_place,
        actions=actions.astype(np.int32),
        threads=threads,
    )


def _swept(
    sweeps: Callable[..., Run], call: PlannerCall, progress: bool, **run_arguments: object
) -> Planned:
    """A run of sweeps with this call, with a progress bar of its sweeps where asked:
    the engine shows it the sweeps done and the last change every so often."""

    def run(show: Progress) -> Run:
        return sweeps(progress=show, **run_arguments, **call.for_engine())

    if not progress:
        return Planned.of_run(run(None))
    try:
        from ._progress import SweepBar
    except ModuleNotFoundError as missing:
        raise ModuleNotFoundError(
            f"progress=True needs tqdm, which is not installed ({missing}): pip install tqdm"
        ) from None
    with SweepBar(call.theta, call.max_iter) as bar:
        planned = Planned.of_run(run(bar.show))
        bar.finish(planned.n_iter)
    return planned
