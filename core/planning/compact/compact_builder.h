// Makes a planner's compact copy (compact_model.h) while it checks the model.
//
// The call's checks walk the table once and learn what its rows hold; the layout is
// then decided, the rows are given their places (row_placement.h), and a second walk
// writes them there. The copy is made only when it fits its budget (copy_budget.h),
// and lives for one call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

#include "model/transition_table.h"
#include "planning/compact/compact_model.h"
#include "planning/compact/layout_plan.h"
#include "planning/sweep_order.h"

namespace zelvane {

// Which copy a planner call makes: the layout that plan_layout picks when the call
// wants a copy and may run enough sweeps for it to pay for itself (copy_payoff.h), or
// (for the tests) a given layout wherever it holds the model, whatever the call's
// length and the copy's size.
struct CopyChoice {
    bool copy_wanted = false;
    std::optional<CopyLayout> forced;
    std::int32_t sweeps = std::numeric_limits<std::int32_t>::max();  // the most it runs
};

// Checks the model with check_index_and_columns and RangeChecks
// (planning/planning_checks.h), and copies it for sweeps in the given order at the
// given gamma as the choice says; otherwise, or when its memory cannot be had, returns
// nothing and the sweeps are to read the table in place. A sweep over the copy reads
// values[value_count], which must hold 0.0.
std::optional<CompactModel> check_and_compact(const TransitionTable& table,
                                              const TransitionIndex& index, std::int32_t n_states,
                                              std::size_t value_count, SweepOrder order,
                                              double gamma, const CopyChoice& choice);

}  // namespace zelvane
