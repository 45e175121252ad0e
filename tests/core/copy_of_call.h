// The compact copy that a planner call of the core makes of a model, for the tests
// that look at the copy itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "model/transition_table.h"
#include "planning/checked_call.h"
#include "planning/compact/compact_model.h"
#include "planning/compact/copy_decision.h"
#include "planning/planning.h"
#include "planning/sweep_order.h"

namespace zelvane::testing {

inline std::optional<CompactModel> copy_of_call(const TransitionTable& table,
                                                const TransitionIndex& index, std::int32_t n_states,
                                                SweepOrder order, double gamma,
                                                const CopyChoice& choice) {
    const PlannerCall call{table,          index,     n_states, gamma, /*theta=*/0.0, {},
                           /*max_iter=*/1, /*norm=*/1};
    return check_and_compact(call, static_cast<std::size_t>(n_states), order, choice);
}

}  // namespace zelvane::testing
