// Builds a planner's compact copy (compact_model.h) of a checked model in a given
// layout: every action gets its place (row_placement.h), and one walk over the table
// writes its rows there. What to build is decided elsewhere (copy_decision.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/transition_table.h"
#include "planning/compact/compact_model.h"
#include "planning/compact/layout_plan.h"
#include "planning/compact/pair_codes.h"

namespace zelvane {

// What a copy needs of the index before any row is read: its shape, each state's
// first action, and each action's row count, the empty last action's included. The
// counts are left empty when the actions are too many for 32-bit numbers.
struct ActionCounts {
    IndexShape shape;
    std::vector<std::int32_t> first_action;
    std::vector<std::int32_t> row_counts;
};

ActionCounts count_actions(const TransitionIndex& index, std::int32_t n_states);

// The copy in the layout, its rows' (probability, reward) pairs coded by codes (those
// a RowCensus of the same rows gathered); none when its memory cannot be had. The
// model must be checked for sweeps that read value_count values, and the layout must
// hold it (layout_holds).
std::optional<CompactModel> build_copy(const TransitionTable& table, const TransitionIndex& index,
                                       std::int32_t n_states, std::size_t value_count,
                                       const CopyLayout& layout, ActionCounts counts,
                                       PairCodes& codes);

}  // namespace zelvane
