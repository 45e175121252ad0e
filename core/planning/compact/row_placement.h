// Where a compact copy puts each action's rows: the transforms of its layout. From
// each action's row count, one of the place_ functions gives every action its place
// in the store before the copy walk writes the rows there; after it, a copy that
// shares runs keeps each distinct run once. Padding is written apart
// (padding_rows.h).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model/transition_table.h"
#include "planning/compact/compact_model.h"
#include "planning/compact/row_codecs.h"

namespace zelvane {

// Action after action, in index order.
std::vector<RowRange> place_in_index_order(std::span<const std::int32_t> row_counts);

// Action a at a * row_length.
std::vector<RowRange> place_padded(std::span<const std::int32_t> row_counts,
                                   std::int32_t row_length);

// A counting sort of the actions by row count into groups and by_length_order.
std::vector<RowRange> place_by_length(std::span<const std::int32_t> row_counts,
                                      std::vector<LengthGroup>& groups,
                                      std::vector<std::int32_t>& by_length_order);

// Keeps one copy of each distinct run of an action's rows and points every action at
// its copy; the rows must lie in index order.
void share_repeated_runs(RowStore& rows, std::vector<RowRange>& action_rows);

}  // namespace zelvane
