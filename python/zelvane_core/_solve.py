"""solve and learn: the planners and learners over a Model, run by its engine."""

import numpy as np
import numpy.typing as npt

from . import _arguments as arguments
from . import _planning as planning
from ._model import Model
from ._planning import NORMS
from ._solution import Solution

METHODS = ("vi", "vigs", "pi", "mpi")
LEARNERS = ("q_learning", "sarsa")
# The evaluation sweeps of an iteration of modified policy iteration, by default.
EVALUATION_SWEEPS = 4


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
    theta: float | None = None,
    epsilon: float | None = None,
    norm: str = "sup",
    max_iter: int,
    v_init: npt.ArrayLike | None = None,
    policy_init: npt.ArrayLike | None = None,
    evaluation_sweeps: int | None = None,
    progress: bool = False,
    threads: int | None = None,
) -> Solution:
    """Optimal values and a greedy policy by value iteration or policy iteration.

    - ``method``: ``"vi"``, value iteration with Jacobi sweeps (each backup reads the
      values of the sweep before; ``vi_cpp``); ``"vigs"``, in-place sweeps (a backup
      reads the values already updated in this sweep; ``vigs_cpp``); ``"pi"``, policy
      iteration from ``policy_init`` (``pi_cpp``); ``"mpi"``, modified policy
      iteration (below).
    - ``gamma``: the discount, in [0, 1]; see :func:`check` for gamma 1.
    - ``theta``: the solve stops after the first sweep (for ``"pi"`` and ``"mpi"``,
      iteration) whose distance to the values before it falls strictly below
      theta; 0 never stops early.
    - ``epsilon``, in place of ``theta`` (give exactly one): for ``"vi"``, ``"vigs"``
      and ``"mpi"`` with the sup distance and gamma < 1, a stopping distance that
      makes the returned policy epsilon-optimal: ``theta = epsilon * (1 - gamma) /
      (2 * gamma)``. A last sweep that changes the values by d < theta leaves the
      returned values within gamma * d / (1 - gamma) of both the optimal values and
      the returned policy's, so that the policy falls short of the optimum by less
      than epsilon in every state, up to rounding. The bound is the same for
      Jacobi and in-place sweeps: an in-place sweep, like a Jacobi one, contracts
      distances by gamma, for any policy as for the best one. The solution's
      ``arguments`` keep the theta it used, and epsilon.
    - ``norm``: that distance: ``"sup"`` the largest ``abs(new - old)``,
      ``"relative"`` the largest ``abs((new - old) / old)``, ``"euclidean"`` the root
      of the sum of the squared changes.
    - ``max_iter``: at most this many sweeps (for ``"pi"`` and ``"mpi"``,
      iterations; each of policy iteration's evaluations is capped at max_iter
      sweeps too); at least 1.
    - ``v_init``: the starting values, zeros by default.
    - ``policy_init``: for ``"pi"`` only, action positions, 0 in every state by
      default.
    - ``evaluation_sweeps``: for ``"mpi"`` only, the sweeps of each iteration's
      policy evaluation, 4 by default.
    - ``progress``: with ``"vi"`` or ``"vigs"``, a progress bar (tqdm) of the sweeps
      and the last distance against theta, with an estimate of their total from the
      contraction seen so far and of the time left, each once it has settled.
    - ``threads``: the threads that share each Jacobi sweep (``"vi"`` and ``"mpi"``),
      by default as many as the cores this process may use; a model too small for
      them takes fewer. In-place sweeps (``"vigs"``, and policy iteration's
      evaluations) are defined by their order and run on one thread. The result is
      the same, bit for bit, whatever the threads.

    Modified policy iteration: each iteration takes the values and greedy policy of
    one Jacobi sweep from the current values (``vi_cpp`` with max_iter 1), stops
    there as ``"vi"`` stops, and otherwise gives the policy's values
    ``evaluation_sweeps`` Jacobi sweeps more (``vi_cpp`` over the index cut down to
    the policy's actions, with theta 0 and max_iter evaluation_sweeps), from which
    the next iteration starts. A state whose every action is worth -inf or NaN
    takes its first action there. With 0 evaluation sweeps it is ``"vi"``, bit for
    bit; ``n_iter`` counts the iterations.

    The result is that of the module's call with these arguments, bit for bit
    (``"mpi"``: of the calls above). ``converged`` tells whether the stopping rule
    ended the solve: the engine reports the distance of the last sweep (for
    ``"pi"``, of the last improvement), and the rule stopped the solve where it is
    below theta, also when that was the max_iter-th.
    """
    model = checked_model(model)
    gamma = arguments.discount(gamma)
    method = arguments.choice("method", method, METHODS)
    norm = arguments.choice("norm", norm, tuple(NORMS))
    theta = _stopping_distance(method, gamma, norm, theta, epsilon)
    call = planning.planner_call(
        model, gamma=gamma, theta=theta, norm=norm, max_iter=max_iter, v_init=v_init
    )
    if method != "pi" and policy_init is not None:
        raise ValueError(f"policy_init is for method='pi' only; got one with method={method!r}")
    if method != "mpi" and evaluation_sweeps is not None:
        raise ValueError(
            f"evaluation_sweeps is for method='mpi' only; got {evaluation_sweeps!r} with "
            f"method={method!r}"
        )
    progress = arguments.flag("progress", progress)
    if progress and method in ("pi", "mpi"):
        raise ValueError(
            "progress=True needs method 'vi' or 'vigs', whose sweeps it shows; "
            f"got method={method!r}"
        )
    threads = arguments.threads(threads)
    solved_with = call.arguments() | {"policy_init": None}
    if epsilon is not None:
        solved_with["epsilon"] = epsilon
    if method == "pi":
        policy = (
            np.zeros(model.n_states, dtype=np.int64)
            if policy_init is None
            else arguments.positions("policy_init", policy_init, model.n_actions)
        )
        solved_with["policy_init"] = policy
        planned = planning.policy_iteration(model, call, policy)
    elif method == "mpi":
        sweeps = arguments.whole_number(
            "evaluation_sweeps",
            EVALUATION_SWEEPS if evaluation_sweeps is None else evaluation_sweeps,
            low=0,
        )
        solved_with["evaluation_sweeps"] = sweeps
        planned = planning.modified_policy_iteration(
            model, call, evaluation_sweeps=sweeps, threads=threads
        )
    else:
        planned = planning.value_iteration(
            model, call, in_place=method == "vigs", threads=threads, progress=progress
        )
    return Solution(
        values=planned.values,
        labels=planned.labels,
        actions=model._solved_positions(planned.labels, planned.values),
        n_iter=planned.n_iter,
        converged=planned.converged(call),
        method=method,
        arguments=solved_with,
    )


def _stopping_distance(
    method: str, gamma: float, norm: str, theta: float | None, epsilon: float | None
) -> float:
    """theta as given, or the one that makes the policy epsilon-optimal."""
    if (theta is None) == (epsilon is None):
        raise TypeError(
            "give exactly one of theta (the stopping distance) and epsilon (the "
            f"policy's largest shortfall); got theta={theta!r}, epsilon={epsilon!r}"
        )
    if theta is not None:
        return arguments.tolerance("theta", theta)
    epsilon = arguments.tolerance("epsilon", epsilon)
    if method == "pi":
        raise ValueError("epsilon is for method 'vi', 'vigs' or 'mpi'; got method='pi'")
    if norm != "sup":
        raise ValueError(f"epsilon bounds the sup distance: it needs norm='sup'; got {norm!r}")
    if not gamma < 1.0:
        raise ValueError("epsilon needs gamma < 1, which bounds the values; got gamma 1.0")
    return epsilon * (1.0 - gamma) / (2.0 * gamma) if gamma > 0.0 else np.inf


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
    method = arguments.choice("method", method, LEARNERS)
    gamma = arguments.discount(gamma)
    alpha = arguments.fraction("alpha", alpha)
    epsilon_min = arguments.fraction("epsilon_min", epsilon_min)
    n_steps = arguments.whole_number("n_steps", n_steps, low=0)
    seed = arguments.whole_number("seed", seed, low=0, high=arguments.UINT32_MAX)
    start_state = arguments.whole_number("start_state", start_state, low=0, high=model.n_states - 1)
    values, labels, n_iter = model._prepared.learn(
        method == "sarsa", gamma, epsilon_min, alpha, start_state, n_steps, seed
    )
    chosen = labels.astype(np.int64)
    return Solution(
        values=values,
        labels=chosen,
        actions=model._solved_positions(chosen),
        n_iter=n_iter,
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
