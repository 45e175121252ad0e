"""
zelvanelib C++ core
"""
from __future__ import annotations
import collections.abc
import numpy
import numpy.typing
import typing
__all__: list[str] = ['build_transition_index', 'euclidean_norm', 'pi_cpp', 'qlearning_cpp', 'relative_sup_norm', 'sarsa_cpp', 'sup_norm', 'vi_cpp', 'vigs_cpp']

class SolverResult(typing.TypedDict):
    """What every solver returns: a plain dict at run time, named only in these stubs."""

    value: list[float]
    policy_idx: list[int]
    n_iter: int

def build_transition_index(transition_matrix: typing.Annotated[numpy.typing.ArrayLike, numpy.float64], /) -> list[list[tuple[int, int]]]:
    """
    Build the transition_index from the transition_matrix numpy array.
    """
def euclidean_norm(x: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], y: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], /) -> float:
    ...
def pi_cpp(transition_matrix: typing.Annotated[numpy.typing.ArrayLike, numpy.float64], transition_index: collections.abc.Sequence[collections.abc.Sequence[tuple[typing.SupportsInt | typing.SupportsIndex, typing.SupportsInt | typing.SupportsIndex]]], n_states: typing.SupportsInt | typing.SupportsIndex, gamma: typing.SupportsFloat | typing.SupportsIndex, theta: typing.SupportsFloat | typing.SupportsIndex, v_init: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], policy_init: collections.abc.Sequence[typing.SupportsInt | typing.SupportsIndex], max_iter: typing.SupportsInt | typing.SupportsIndex, norm: typing.SupportsInt | typing.SupportsIndex, /) -> SolverResult:
    """
    Policy Iteration in C++.
    """
def qlearning_cpp(transition_matrix: typing.Annotated[numpy.typing.ArrayLike, numpy.float64], transition_index: collections.abc.Sequence[collections.abc.Sequence[tuple[typing.SupportsInt | typing.SupportsIndex, typing.SupportsInt | typing.SupportsIndex]]], n_states: typing.SupportsInt | typing.SupportsIndex, gamma: typing.SupportsFloat | typing.SupportsIndex, epsilon_min: typing.SupportsFloat | typing.SupportsIndex, alpha: typing.SupportsFloat | typing.SupportsIndex, start_state: typing.SupportsInt | typing.SupportsIndex, n_steps: typing.SupportsInt | typing.SupportsIndex, seed: typing.SupportsInt | typing.SupportsIndex, /) -> SolverResult:
    """
    Q-Learning in C++.
    """
def relative_sup_norm(x: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], y: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], /) -> float:
    ...
def sarsa_cpp(transition_matrix: typing.Annotated[numpy.typing.ArrayLike, numpy.float64], transition_index: collections.abc.Sequence[collections.abc.Sequence[tuple[typing.SupportsInt | typing.SupportsIndex, typing.SupportsInt | typing.SupportsIndex]]], n_states: typing.SupportsInt | typing.SupportsIndex, gamma: typing.SupportsFloat | typing.SupportsIndex, epsilon_min: typing.SupportsFloat | typing.SupportsIndex, alpha: typing.SupportsFloat | typing.SupportsIndex, start_state: typing.SupportsInt | typing.SupportsIndex, n_steps: typing.SupportsInt | typing.SupportsIndex, seed: typing.SupportsInt | typing.SupportsIndex, /) -> SolverResult:
    """
    SARSA in C++.
    """
def sup_norm(x: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], y: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], /) -> float:
    ...
def vi_cpp(transition_matrix: typing.Annotated[numpy.typing.ArrayLike, numpy.float64], transition_index: collections.abc.Sequence[collections.abc.Sequence[tuple[typing.SupportsInt | typing.SupportsIndex, typing.SupportsInt | typing.SupportsIndex]]], n_states: typing.SupportsInt | typing.SupportsIndex, gamma: typing.SupportsFloat | typing.SupportsIndex, theta: typing.SupportsFloat | typing.SupportsIndex, v_init: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], max_iter: typing.SupportsInt | typing.SupportsIndex, norm: typing.SupportsInt | typing.SupportsIndex, /) -> SolverResult:
    """
    Value Iteration (Jacobi) in C++.
    """
def vigs_cpp(transition_matrix: typing.Annotated[numpy.typing.ArrayLike, numpy.float64], transition_index: collections.abc.Sequence[collections.abc.Sequence[tuple[typing.SupportsInt | typing.SupportsIndex, typing.SupportsInt | typing.SupportsIndex]]], n_states: typing.SupportsInt | typing.SupportsIndex, gamma: typing.SupportsFloat | typing.SupportsIndex, theta: typing.SupportsFloat | typing.SupportsIndex, v_init: collections.abc.Sequence[typing.SupportsFloat | typing.SupportsIndex], max_iter: typing.SupportsInt | typing.SupportsIndex, norm: typing.SupportsInt | typing.SupportsIndex, /) -> SolverResult:
    """
    Value Iteration Gauss-Seidel in C++.
    """
