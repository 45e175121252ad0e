"""solve_finite_horizon: backward induction over a finite horizon, by the engine."""

from collections.abc import Mapping
from dataclasses import dataclass

import numpy as np
import numpy.typing as npt

from . import _arguments as arguments
from ._model import Model
from ._solution import summary
from ._solve import checked_model


@dataclass(frozen=True, eq=False)
class FiniteHorizonSolution:
    """The outcome of :func:`solve_finite_horizon`.

    - ``values``: shape ``(horizon + 1, n_states)``: ``values[t]`` is the best
      expected total reward from stage t on, discounted from stage t;
      ``values[horizon]`` the terminal values.
    - ``labels`` and ``actions``: shape ``(horizon, n_states)``: the decision rule of
      each stage, as action labels and as positions.
    - ``horizon`` and ``arguments``: what it was solved with.
    """

    values: npt.NDArray[np.float64]
    labels: npt.NDArray[np.int64]
    actions: npt.NDArray[np.int64]
    horizon: int
    arguments: Mapping[str, object]

    def __repr__(self) -> str:
        return summary(self, self.values.shape[1], "horizon")


def solve_finite_horizon(
    model: Model,
    *,
    horizon: int,
    gamma: float = 1.0,
    terminal_values: npt.ArrayLike | None = None,
    threads: int | None = None,
) -> FiniteHorizonSolution:
    """Optimal values and a decision rule for every stage of a finite horizon, by
    backward induction from the terminal values (zeros by default).

    Stage t's values, labels and actions are those of one Jacobi sweep from stage
    t + 1's values, ``vi_cpp`` with max_iter 1, bit for bit: over each action's rows
    in order, from +0.0, ``q += (gamma * values[t + 1][next] + reward) *
    probability``, and each state's first strictly best action. A state whose every
    action is worth -inf or NaN gets -inf, label 0 and position 0. A horizon of 0
    gives just the terminal values.

    - ``horizon``: the number of decisions, >= 0.
    - ``gamma``: the discount from one stage to the next, in [0, 1].
    - ``terminal_values``: what each state is worth after the last decision; any
      numbers but NaN, -inf for a state the walk must not end in.
    - ``threads``: the threads that share each stage's sweep, as in :func:`solve`.

    The stages are one call of the engine, which sweeps each from the model's compact
    copy; it holds ``(horizon + 1) * n_states`` values and twice ``horizon *
    n_states`` labels and actions.
    """
    model = checked_model(model)
    horizon = arguments.whole_number("horizon", horizon, low=0)
    gamma = arguments.discount(gamma)
    if terminal_values is None:
        terminal = np.zeros(model.n_states)
    else:
        terminal = arguments.state_vector(
            "terminal_values", terminal_values, model.n_states, finite=False
        )
        arguments.refuse_first(
            np.isnan(terminal),
            lambda bad: (
                "terminal_values must be numbers, -inf and inf among them, not NaN; "
                f"got terminal_values[{bad}] = nan"
            ),
        )
    threads = arguments.threads(threads)
    values, labels, actions = model._prepared.finite_horizon(gamma, terminal, horizon, threads)
    return FiniteHorizonSolution(
        values=values,
        labels=labels.astype(np.int64),
        actions=actions.astype(np.int64),
        horizon=horizon,
        arguments={"gamma": gamma, "terminal_values": terminal},
    )
