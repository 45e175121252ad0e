// A planner's private, compact copy of what its sweeps read: per state its actions,
// per action its label and its rows, and per row the next state, the probability and
// the reward, with the bits of the table's cells (row_codecs.h), laid out for one
// loop over a state's actions (layout_plan.h). A sweep over the table reads 40 bytes
// a row; over the copy it reads 4 to 20, in the order it needs them. The copy is made
// by check_and_compact (compact_builder.h) and read through CompactView
// (compact_view.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/transition_table.h"
#include "planning/compact/layout_plan.h"
#include "planning/compact/row_codecs.h"

namespace zelvane {

// Actions of at least this many rows form the last group of a by_length copy, whose
// lengths may differ.
inline constexpr std::int32_t long_action_rows = 32;

// The actions of one row count, or the long actions: by_length_order[first_slot,
// end_slot), their rows one action after another from first_row on.
struct LengthGroup {
    std::int32_t length;  // long_action_rows for the group of long actions
    std::int32_t first_slot;
    std::int32_t end_slot;
    std::int32_t first_row;
};

struct CompactModel {
    CopyLayout layout;
    // The actions of state s are [first_action[s], first_action[s + 1]). The last
    // action, past every state's, has no rows: it stands for "no action" in a policy.
    std::vector<std::int32_t> first_action;
    // Where each action's rows lie in the store. A fixed_length copy sweeps
    // [a * row_length, (a + 1) * row_length), the action's rows and then its padding;
    // with shared runs, actions whose rows hold the same cells as an earlier action's
    // point at those.
    std::vector<RowRange> action_rows;
    std::int32_t row_length = 0;
    // by_length: the groups in increasing length, and the actions group after group,
    // each group's in index order.
    std::vector<LengthGroup> length_groups;
    std::vector<std::int32_t> by_length_order;
    std::vector<std::int32_t> labels;
    RowStore rows;

    std::int32_t no_action() const { return static_cast<std::int32_t>(labels.size()) - 1; }

    // The memory the copy takes.
    std::size_t bytes() const {
        return first_action.capacity() * sizeof(std::int32_t) +
               action_rows.capacity() * sizeof(RowRange) +
               length_groups.capacity() * sizeof(LengthGroup) +
               by_length_order.capacity() * sizeof(std::int32_t) +
               labels.capacity() * sizeof(std::int32_t) + rows.bytes();
    }
};

}  // namespace zelvane
