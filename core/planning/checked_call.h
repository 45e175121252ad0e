// How one planner call of the module prepares its model: it checks the model
// (planning_checks.h) and makes the compact copy that the call's choice decides on,
// in the same walk where it can, and hands solve the view its sweeps read. Nothing
// outlives the call.
#pragma once

#include <cstddef>
#include <optional>

#include "planning/compact/compact_model.h"
#include "planning/compact/copy_decision.h"
#include "planning/model_views.h"
#include "planning/planning.h"
#include "planning/sweep_order.h"

namespace zelvane {

// The call's checks, and its copy for sweeps in the given order, or none: the sweeps
// then read the table in place. value_count: the values that the sweeps read, the
// zero slot left out; a sweep over the copy reads values[value_count], which must
// hold 0.0.
std::optional<CompactModel> check_and_compact(const PlannerCall& call, std::size_t value_count,
                                              SweepOrder order, const CopyChoice& choice);

template <SweepOrder order, class Solve>
void check_and_copy_model(Sweeps<order> sweep_order, const PlannerCall& call,
                          std::size_t value_count, const CopyChoice& choice, Solve&& solve) {
    const std::optional<CompactModel> compact = check_and_compact(call, value_count, order, choice);
    if (compact) {
        with_copy_view(sweep_order, *compact, solve);
    } else {
        with_table_view(call.table, call.index, solve);
    }
}

}  // namespace zelvane
