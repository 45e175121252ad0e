"""solve and learn: the module's planners and learners over a Model."""

import _zelvane_core as zc
import numpy as np
import numpy.typing as npt

from . import _arguments as arguments
from . import _value_iteration as value_iteration
from ._chunks import Planner
from ._model import Model
from ._solution import Solution

# The module's codes of the stopping distances.
NORMS = {"relative": 0, "sup": 1, "euclidean": 2}
METHODS = ("vi", "vigs", "pi")
VALUE_ITERATIONS: dict[str, Planner] = {"vi": zc.vi_cpp, "vigs": zc.vigs_cpp}
LEARNERS = {"q_learning": zc.qlearning_cpp, "sarsa": zc.sarsa_cpp}


def checked_model(model: object) -> Model:
    if not isinstance(model, Model):
        raise TypeError(
            f"model must be a zelvane_core.Model (Model.from_table(table) makes "
            f"one); got {arguments.shown(model)}"
        )
    return model


def solve(
    model: Model,
    *,
    gamma: float,
    method: str = "vi",
    theta: float,
    norm: str = "sup",
    max_iter: int,
    v_init: npt.ArrayLike | None = None,
    policy_init: npt.ArrayLike | None = None,
    progress: bool = False,
) -> Solution:
    """Optimal values and a greedy policy by value iteration or policy iteration.

    - ``method``: ``"vi"``, value iteration with Jacobi sweeps (each backup reads the
      values of the sweep before; ``vi_cpp``); ``"vigs"``, in-place sweeps (a backup
      reads the values already updated in this sweep; ``vigs_cpp``); ``"pi"``, policy
      iteration from ``policy_init`` (``pi_cpp``).
    - ``gamma``: the discount, in [0, 1]; see :func:`check` for gamma 1.
    - ``theta``: the solve stops after the first sweep (for ``"pi"``, iteration)
      whose distance to the values before it falls strictly below theta; 0 never
      stops early.
    - ``norm``: that distance: ``"sup"`` the largest ``abs(new - old)``,
      ``"relative"`` the largest ``abs((new - old) / old)``, ``"euclidean"`` the root
      of the sum of the squared changes.
    - ``max_iter``: at most this many sweeps (for ``"pi"``, iterations, each of
      whose evaluations is capped at max_iter sweeps too); at least 1.
    - ``v_init``: the starting values, zeros by default.
    - ``policy_init``: for ``"pi"`` only, action positions, 0 in every state by
      default.
    - ``progress``: with ``"vi"`` or ``"vigs"``, a progress bar (tqdm) of the sweeps
      and the last distance against theta, with an estimate of their total from the
      contraction seen so far and of the time left, each once it has settled. The
      solve then runs as a series of calls, with the same result.

    The result is that of the module's call with these arguments, bit for bit.
    ``converged`` tells whether the stopping rule ended the solve. Where
    ``n_iter == max_iter``, value iteration measures the last sweep's distance
    with the module's distance function, from a run to the sweep before last
    (with ``"sup"``, one more sweep often proves the distance too large instead);
    policy iteration caps its evaluations by max_iter too, so no shorter run
    repeats its last iteration: it reports False.
    """
    model = checked_model(model)
    gamma = arguments.discount(gamma)
    method = arguments.choice("method", method, METHODS)
    theta = arguments.tolerance("theta", theta)
    norm = arguments.choice("norm", norm, tuple(NORMS))
    max_iter = arguments.whole_number("max_iter", max_iter, low=1)
    start = (
        np.zeros(model.n_states)
        if v_init is None
        else arguments.state_vector("v_init", v_init, model.n_states)
    )
    if method != "pi" and policy_init is not None:
        raise ValueError(f"policy_init is for method='pi' only; got one with method={method!r}")
    policy = (
        np.zeros(model.n_states, dtype=np.int64)
        if policy_init is None
        else arguments.positions("policy_init", policy_init, model.n_actions)
    )
    progress = arguments.flag("progress", progress)
    if progress and method == "pi":
        raise ValueError(
            "progress=True needs method 'vi' or 'vigs', which run in chunks of "
            "sweeps; got method='pi', which runs as one call"
        )
    code = NORMS[norm]
    solved_with = {
        "gamma": gamma,
        "theta": theta,
        "norm": norm,
        "max_iter": max_iter,
        "v_init": start,
        "policy_init": policy if method == "pi" else None,
    }
    if method == "pi":
        result = zc.pi_cpp(
            model.table,
            model.index,
            model.n_states,
            gamma,
            theta,
            start.tolist(),
            policy.tolist(),
            max_iter,
            code,
        )
        converged = result["n_iter"] < max_iter
    else:
        result, converged = value_iteration.run(
            VALUE_ITERATIONS[method],
            model.table,
            model.index,
            model.n_states,
            gamma,
            theta,
            start.tolist(),
            max_iter,
            code,
            progress,
        )
    return Solution.of_result(
        result,
        actions=model._solver_positions(result["policy_idx"]),
        converged=converged,
        method=method,
        arguments=solved_with,
    )


def learn(
    model: Model,
    *,
    method: str = "q_learning",
    gamma: float,
    alpha: float,
    epsilon_min: float,
    n_steps: int,
    seed: int,
    start_state: int = 0,
) -> Solution:
    """Action values learned along one trajectory of ``n_steps`` sampled steps.

    - ``method``: ``"q_learning"`` (the target is the next state's best value;
      ``qlearning_cpp``) or ``"sarsa"`` (the target is the value of the action taken
      next; ``sarsa_cpp``).
    - ``gamma``: the discount, in [0, 1]. At 1, on a model with restarts, the values
      grow without bound (see the learners' guide); judge the greedy policy with
      :func:`evaluate_policy` on the original model.
    - ``alpha``: the step size, in [0, 1].
    - ``epsilon_min``: the exploration rate falls linearly from 1 to this, in [0, 1].
    - ``n_steps``: the steps of the one trajectory, >= 0.
    - ``seed``: the generator's seed, in [0, 2**32 - 1]: the same arguments give the
      same result, bit for bit.
    - ``start_state``: where the trajectory starts. It never restarts: a walk that
      enters an absorbing state stays; :meth:`Model.with_restarts` sends it back.

    The result is the module's: per state, its largest learned value and its first
    best action; ``n_iter`` is n_steps; ``converged`` is None.
    """
    model = checked_model(model)
    method = arguments.choice("method", method, tuple(LEARNERS))
    gamma = arguments.discount(gamma)
    alpha = arguments.fraction("alpha", alpha)
    epsilon_min = arguments.fraction("epsilon_min", epsilon_min)
    n_steps = arguments.whole_number("n_steps", n_steps, low=0)
    seed = arguments.whole_number("seed", seed, low=0, high=arguments.UINT32_MAX)
    start_state = arguments.whole_number("start_state", start_state, low=0, high=model.n_states - 1)
    result = LEARNERS[method](
        model.table,
        model.index,
        model.n_states,
        gamma,
        epsilon_min,
        alpha,
        start_state,
        n_steps,
        seed,
    )
    return Solution.of_result(
        result,
        actions=model._solver_positions(result["policy_idx"]),
        converged=None,
        method=method,
        arguments={
            "gamma": gamma,
            "alpha": alpha,
            "epsilon_min": epsilon_min,
            "n_steps": n_steps,
            "seed": seed,
            "start_state": start_state,
        },
    )
