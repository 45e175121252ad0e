/*
 * Runs the index and column checks before anything else uses the call's table, then passes the
 * range checks and the copy decision to copy_of_model and returns its result, a copy or none.
 */
#include "planning/checked_call.h"

#include "planning/compact/copy_of_model.h"
#include "planning/planning_checks.h"

namespace zelvane {

std::optional<CompactModel> check_and_compact(const PlannerCall& call, std::size_t value_count,
                                              SweepOrder order, const CopyChoice& choice) {
    check_index_and_columns(call.table, call.index, call.n_states);
    RangeChecks checks(call.table.rows, value_count);
    const CopyDecision decision(call.table, order, call.gamma, choice);
    return copy_of_model(call.table, call.index, call.n_states, value_count, decision, checks);
}

}  // namespace zelvane
