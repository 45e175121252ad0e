"""The three distances: their values at the edges, their bits against a
term-by-term reference, their refusals, and which one a planner's norm code
selects to decide when to stop."""

import math
import random

import _zelvane_core as core
import numpy as np
import pytest
from reference_distances import euclidean_distance, relative_sup_distance, sup_distance
from solvers import PLANNERS, plan

nan = math.nan
inf = math.inf

sup = core.sup_norm
rel = core.relative_sup_norm
euc = core.euclidean_norm


def same_float(a, b):
    """Equal as IEEE doubles: NaN matches NaN, and the sign of zero counts."""
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return a == b and math.copysign(1.0, a) == math.copysign(1.0, b)


CASES = [
    pytest.param(sup, [], [], 0.0, id="sup-both-empty"),
    pytest.param(sup, [7.0, nan], [], 0.0, id="sup-empty-y"),
    pytest.param(rel, [7.0, nan], [], 0.0, id="rel-empty-y"),
    pytest.param(euc, [7.0, nan], [], 0.0, id="euc-empty-y"),
    pytest.param(sup, [1, 5], [2, 2], 3.0, id="sup-basic"),
    pytest.param(sup, [-3.0, 0.5], [1.0, 0.0], 4.0, id="sup-negative-difference"),
    pytest.param(euc, [3, 0], [0, 4], 5.0, id="euc-basic"),
    pytest.param(rel, [3, 0], [2, 0], 0.5, id="rel-basic"),
    pytest.param(rel, [1], [-2], 1.5, id="rel-negative-reference"),
    pytest.param(rel, [1], [0], 1000.0, id="rel-zero-reference"),
    pytest.param(rel, [-1e-300], [0.0], 1000.0, id="rel-zero-reference-tiny-x"),
    pytest.param(rel, [5000.0, 0.0], [1.0, -0.0], 4999.0, id="rel-term-above-1000"),
    pytest.param(rel, [0], [-0.0], 0.0, id="rel-zero-against-negative-zero"),
    pytest.param(rel, [-0.0], [0.0], 0.0, id="rel-negative-zero-against-zero"),
    pytest.param(rel, [nan], [0], 1000.0, id="rel-nan-against-zero"),
    pytest.param(rel, [nan], [1], 0.0, id="rel-nan-x"),
    pytest.param(rel, [2, 1], [1, nan], 1.0, id="rel-nan-reference-skipped"),
    pytest.param(rel, [5], [inf], 0.0, id="rel-inf-reference"),
    pytest.param(rel, [inf], [inf], 0.0, id="rel-inf-against-inf"),
    pytest.param(rel, [inf], [1], inf, id="rel-inf-x"),
    pytest.param(sup, [nan, 1], [0, 0], 1.0, id="sup-nan-skipped"),
    pytest.param(sup, [0, 0], [nan, 1], 1.0, id="sup-nan-y-skipped"),
    pytest.param(sup, [nan], [nan], 0.0, id="sup-all-nan"),
    pytest.param(euc, [nan, 1], [0, 0], nan, id="euc-nan"),
    pytest.param(sup, [inf], [inf], 0.0, id="sup-inf-against-inf"),
    pytest.param(sup, [inf], [0], inf, id="sup-inf"),
    pytest.param(sup, [0], [-inf], inf, id="sup-minus-inf"),
    pytest.param(euc, [inf], [inf], nan, id="euc-inf-against-inf"),
    pytest.param(euc, [inf, 1], [0, 0], inf, id="euc-inf"),
    pytest.param(euc, [inf, nan], [0, 0], nan, id="euc-inf-then-nan"),
    pytest.param(sup, [1, 100], [1], 0.0, id="sup-longer-x-cut"),
    pytest.param(rel, [1, 100], [1], 0.0, id="rel-longer-x-cut"),
    pytest.param(euc, [1, nan], [1], 0.0, id="euc-longer-x-cut"),
    pytest.param(rel, [2], [1], 1.0, id="rel-asymmetric-up"),
    pytest.param(rel, [1], [2], 0.5, id="rel-asymmetric-down"),
    pytest.param(sup, [1.0, 3.0, 2.0], [0.0, 0.0, 0.0], 3.0, id="sup-max-in-middle"),
]


@pytest.mark.parametrize("distance, x, y, expected", CASES)
def test_distance_values(distance, x, y, expected):
    result = distance(x, y)
    assert type(result) is float
    assert same_float(result, expected)


@pytest.mark.parametrize("seed", [1, 2, 3])
@pytest.mark.parametrize(
    "distance, reference",
    [(sup, sup_distance), (rel, relative_sup_distance), (euc, euclidean_distance)],
    ids=["sup", "rel", "euc"],
)
def test_matches_term_by_term_reference_bit_for_bit(distance, reference, seed):
    # Magnitudes spread over many decades make any reordered or fused Euclidean sum
    # differ in its last bits.
    rng = random.Random(seed)
    y = [rng.uniform(-1, 1) * 10.0 ** rng.randint(-8, 8) for _ in range(300)]
    x = [v + rng.gauss(0, 1) * 10.0 ** rng.randint(-8, 8) for v in y]
    y[::37] = [0.0] * len(y[::37])
    assert distance(x, y) == reference(x, y)


@pytest.mark.parametrize("distance", [sup, rel, euc], ids=["sup", "rel", "euc"])
@pytest.mark.parametrize("x, y", [([], [1.0]), ([1.0], [1.0, 2.0]), ([1.0, 2.0], [1.0, 2.0, 3.0])])
def test_x_shorter_than_y_is_refused(distance, x, y):
    with pytest.raises(ValueError, match="fewer than"):
        distance(x, y)


# The planners' stopping distance, probed through the sweep count. Each state has
# two single-row self-loop actions with rewards a[s] and b[s] > a[s]; with gamma 0,
# v_init = a and policy_init all 0, the first change every planner measures is
# distance(b, a): value iteration sweeps a into b, and policy iteration evaluates
# the a-policy (no change, so its evaluation ends at once) and then improves to b.
# With theta = d that change does not stop the planner and a second iteration runs;
# with theta just above d it stops after the first.
PAIRS = [
    pytest.param([1.0, 2.0, 0.0], [3.0, 2.5, 0.25], id="mixed"),
    pytest.param(
        [0.1, -0.7, 3.0, 1e-3], [0.30000000000000004, 0.2, 3.1, 1e-3 + 1e-9], id="awkward"
    ),
    pytest.param([-4.0, 0.5], [-2.0, 0.5625], id="negative-reference"),
]

NORM_CODES = [
    pytest.param(0, rel, id="0-relative"),
    pytest.param(1, sup, id="1-sup"),
    pytest.param(2, euc, id="2-euclidean"),
    pytest.param(-1, euc, id="minus1-euclidean"),
    pytest.param(7, euc, id="7-euclidean"),
    pytest.param(2**31 - 1, euc, id="int32-max-euclidean"),
    pytest.param(-(2**31), euc, id="int32-min-euclidean"),
]


def two_action_model(a, b):
    rows = []
    index = []
    for s, (low, high) in enumerate(zip(a, b, strict=True)):
        rows.append((s, 0, s, 1.0, low))
        rows.append((s, 1, s, 1.0, high))
        index.append([(2 * s, 2 * s + 1), (2 * s + 1, 2 * s + 2)])
    return np.array(rows, dtype=np.float64), index


def first_change_run(planner, a, b, theta, norm):
    table, index = two_action_model(a, b)
    return plan(planner, table, index, len(a), 0.0, theta, a, 5, norm)


@pytest.mark.parametrize("planner", PLANNERS)
@pytest.mark.parametrize("norm, distance", NORM_CODES)
@pytest.mark.parametrize("a, b", PAIRS)
def test_stopping_distance_selected_by_norm(planner, norm, distance, a, b):
    d = distance(b, a)
    assert d > 0.0
    at_d = first_change_run(planner, a, b, d, norm)
    above_d = first_change_run(planner, a, b, math.nextafter(d, inf), norm)
    assert at_d["value"] == above_d["value"] == b
    assert at_d["policy_idx"] == above_d["policy_idx"] == [1] * len(a)
    assert (at_d["n_iter"], above_d["n_iter"]) == (2, 1)


def test_distance_codes_really_differ_on_the_probe_pairs():
    # Guards the probe above: if two measures agreed on a pair, a planner using the
    # wrong one could still pass.
    for param in PAIRS:
        a, b = param.values
        results = {rel(b, a), rel(a, b), sup(b, a), euc(b, a)}
        assert len(results) == 4, param.id
