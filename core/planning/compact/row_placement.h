// Where a compact copy puts each action's rows: the transforms of its layout. Before
// the copy walk, action_rows holds each action's row count as (0, count); one of the
// place_ functions gives every action its place, and the walk writes the rows there.
// After it, a fixed_length copy fills its padding, and a copy that shares runs keeps
// each distinct run once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "planning/compact/compact_model.h"
#include "planning/compact/row_codecs.h"

namespace zelvane {

// Action after action, in index order.
void place_in_index_order(CompactModel& model);

// Action a at a * row_length.
void place_padded(CompactModel& model, std::int32_t row_length);

// A counting sort of the actions by row count into length_groups and by_length_order.
void place_by_length(CompactModel& model);

// The rows of each action's place past its own, and the empty last action's, become
// padding rows (planning/compact/padding_rows.h).
template <class Writer>
void fill_padding(const CompactModel& model, Writer& writer, std::uint32_t padding_next) {
    for (std::size_t action = 0; action < model.action_rows.size(); ++action) {
        const std::int64_t place = static_cast<std::int64_t>(action) * model.row_length;
        for (std::int64_t row = model.action_rows[action].second; row < place + model.row_length;
             ++row) {
            writer.padding(row, padding_next);
        }
    }
}

// Keeps one copy of each distinct run of an action's rows and points every action at
// its copy; the rows must lie in index order.
void share_repeated_runs(CompactModel& model);

}  // namespace zelvane
