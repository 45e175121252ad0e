"""A vi_cpp call taken apart, timed inside the bench module: whole calls without
Python's conversions, with the copy and without, by max_iter; and the conversions
themselves."""

import _zelvane_bench as zb
from settings import CALL_MAX_ITERS, GAMMA


def calls_by_max_iter(model):
    """At each of CALL_MAX_ITERS, ns of the call as the module decides, with the copy
    its plan picks and reading the table in place."""
    calls = zb.vi_calls_by_max_iter(
        model.table,
        model.index,
        model.states,
        GAMMA,
        model.v_init,
        list(CALL_MAX_ITERS),
        model.repeats,
    )
    return [
        {"max_iter": max_iter, "module": module, "copy": copied, "in_place": in_place}
        for max_iter, module, copied, in_place in calls
    ]


def conversion_costs(model):
    """ns of converting the index per range and v_init per state, and of building the
    result per state."""
    return {
        "index": zb.index_load_ns(model.index, model.repeats) / model.ranges,
        "v_init": zb.doubles_load_ns(model.v_init, model.repeats) / model.states,
        "result": zb.result_dict_ns(model.states, model.repeats) / model.states,
    }
