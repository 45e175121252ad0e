// The planners' walk over a model: state by state, each action's range in index
// order, and the rows of each range in order. Each visitor sees a range before any of
// its cells is read, then the cell of its label (column 1 of its first row, read even
// when the range is empty), then every row's next-state, probability and reward
// cells. Visitors see each event in the order they are given, so that checks given
// first refuse a cell before a later visitor reads it. The rows are the table's,
// through the view that read_rows (model/table_rows.h) chose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/transition_table.h"

namespace zelvane {

template <class Rows, class... Visitors>
void walk_ranges(const Rows& rows, const TransitionIndex& index, std::int32_t n_states,
                 Visitors&... visitors) {
    for (std::size_t state = 0; state < static_cast<std::size_t>(n_states); ++state) {
        const std::vector<RowRange>& ranges = index[state];
        for (std::size_t position = 0; position < ranges.size(); ++position) {
            const RowRange range = ranges[position];
            (visitors.range(state, position, range), ...);
            auto row = rows.row(range.first);
            (visitors.label(rows.cell(row, label_column)), ...);
            for (std::int64_t number = range.first; number < range.second; ++number) {
                const double next = rows.cell(row, next_state_column);
                const double probability = rows.cell(row, probability_column);
                const double reward = rows.cell(row, reward_column);
                (visitors.row(number, next, probability, reward), ...);
                row = rows.next(row);
            }
        }
    }
}

}  // namespace zelvane
