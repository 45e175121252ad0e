"""Action values, the greedy policy of a value vector, and the values of a policy.

All three are the module's own arithmetic, run by the model's engine:

- action_values: every action's backup of the values, over its rows in order, as a
  Jacobi sweep of the planners sums it.
- greedy: the first best of those action values in every state, as a sweep of the
  planners picks it.
- evaluate_policy: in-place sweeps (vigs_cpp) over the index cut down to one action
  per state, the policy's; with method "solve", a sparse linear solve (_exact.py).
"""

import math

import numpy as np
import numpy.typing as npt

from . import _arguments as arguments
from . import _exact as exact
from . import _planning as planning
from ._model import Model
from ._planning import NORMS
from ._solution import Solution
from ._solve import checked_model

POLICY_EVALUATIONS = ("sweeps", "solve")
SWEEPS = "with method='sweeps', the default"


def action_values(model: Model, values: npt.ArrayLike, *, gamma: float) -> npt.NDArray[np.float64]:
    """Q[s, a] for every state s and every action position a of s.

    Q[s, a] backs up the rows of the action from ``values``, as the planners do:
    over the rows in order, from +0.0, q += (gamma * values[next state] + reward) *
    probability, each operation rounded on its own. The array has one row per
    state and a column per action position; a state with fewer actions than the
    most has NaN in the columns beyond its own (``model.n_actions`` says how many).
    """
    model = checked_model(model)
    given = arguments.state_vector("values", values, model.n_states, finite=False)
    gamma = arguments.discount(gamma)
    flat = model._prepared.action_values(given, gamma)
    table = np.full((model.n_states, int(model.n_actions.max())), np.nan)
    columns = np.arange(len(flat)) - np.repeat(
        np.cumsum(model.n_actions) - model.n_actions, model.n_actions
    )
    table[np.repeat(np.arange(model.n_states), model.n_actions), columns] = flat
    return table


def greedy(model: Model, values: npt.ArrayLike, *, gamma: float) -> npt.NDArray[np.int64]:
    """The position of each state's best action under ``values``: the first action
    whose value (:func:`action_values`) is strictly greater than all before it,
    from -inf, as the planners choose; ties keep the first, NaN never wins, and a
    state whose every action is worth -inf or NaN gets position 0."""
    q = action_values(model, values, gamma=gamma)
    q[np.isnan(q)] = -math.inf
    best: npt.NDArray[np.int64] = np.argmax(q, axis=1).astype(np.int64)
    return best


def evaluate_policy(
    model: Model,
    actions: npt.ArrayLike,
    *,
    gamma: float,
    method: str = "sweeps",
    theta: float | None = None,
    max_iter: int | None = None,
    norm: str | None = None,
    v_init: npt.ArrayLike | None = None,
    progress: bool = False,
) -> Solution:
    """The values of a policy given as action positions, one per state.

    ``method="sweeps"``, the default, which needs ``theta`` and ``max_iter``, runs
    in-place sweeps from ``v_init`` (zeros by default): each state in turn takes the
    value of its policy's action, reading the values that the sweep has already
    updated, until ``max_iter`` sweeps or a distance below ``theta`` by ``norm``
    ("sup" by default), as :func:`solve` stops; ``progress`` as in :func:`solve`.
    With the sup distance and gamma < 1 the values are within
    theta * gamma / (1 - gamma) of the policy's exact values.

    These are the evaluation sweeps of policy iteration: from the same v_init,
    theta and norm, its first iteration evaluates its starting policy to these
    values, bit for bit. One difference: where the policy's action is worth NaN,
    policy iteration keeps NaN, and these sweeps give -inf and label 0.

    ``method="solve"`` (needs scipy) gives the exact values, up to rounding, of
    one sparse linear solve (scipy's ``spsolve``) of ``(I - gamma P) v = r``, with
    the policy's chain P and expected rewards r of :func:`policy_chain`; theta,
    max_iter, norm, v_init and progress=True are refused with it. Its ``n_iter`` is
    1, the one solve, ``converged`` True, ``labels`` those of ``actions``, and
    ``arguments`` gamma and the method. At gamma 1, the values are the expected
    total rewards: the states of a closed class of the chain (states that reach
    one another and no other) whose every state expects reward 0 are worth 0, as
    an absorbing state of reward 0 is, and the other states solve the system among
    themselves. A closed class that pays makes the system singular: ValueError
    names its states, the recurrent states from which the walk never ends.
    """
    model = checked_model(model)
    method = arguments.choice("method", method, POLICY_EVALUATIONS)
    if method == "solve":
        exact.refuse_sweep_arguments(
            theta=theta, max_iter=max_iter, norm=norm, v_init=v_init, progress=progress
        )
        return exact.policy_values(model, actions, gamma=gamma)
    positions = arguments.positions("actions", actions, model.n_actions)
    gamma = arguments.discount(gamma)
    theta = arguments.tolerance("theta", arguments.needed("theta", theta, SWEEPS))
    max_iter = arguments.needed("max_iter", max_iter, SWEEPS)
    norm = arguments.choice("norm", "sup" if norm is None else norm, tuple(NORMS))
    call = planning.planner_call(
        model, gamma=gamma, theta=theta, norm=norm, max_iter=max_iter, v_init=v_init
    )
    progress = arguments.flag("progress", progress)
    planned = planning.evaluate_policy(
        model, call, positions, in_place=True, threads=1, progress=progress
    )
    return Solution(
        values=planned.values,
        labels=planned.labels,
        actions=positions,
        n_iter=planned.n_iter,
        converged=planned.converged(call),
        method="evaluate_policy",
        arguments=call.arguments(),
    )
