// Small tables for the core tests, stored in any layout: row-major, column-major,
// or every other row of a larger buffer, so that the same cells come through
// different strides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "transition_table.h"

namespace zelvane::testing {

enum class Layout { row_major, column_major, every_other_row };

struct StoredTable {
    std::vector<double> cells;
    TransitionTable view;
};

inline StoredTable store(const std::vector<std::vector<double>>& rows, Layout layout = Layout::row_major) {
    const auto n = static_cast<std::int64_t>(rows.size());
    const std::int64_t columns = n == 0 ? 5 : static_cast<std::int64_t>(rows[0].size());
    StoredTable stored;
    constexpr auto cell = static_cast<std::int64_t>(sizeof(double));
    std::int64_t row_step = columns;
    std::int64_t column_step = 1;
    std::int64_t slots = 2 * n * columns + 1;
    if (layout == Layout::column_major) {
        row_step = 1;
        column_step = n;
    } else if (layout == Layout::every_other_row) {
        row_step = 2 * columns;
    }
    stored.cells.assign(static_cast<std::size_t>(slots), -1e300);
    for (std::int64_t r = 0; r < n; ++r) {
        for (std::int64_t c = 0; c < columns; ++c) {
            stored.cells[static_cast<std::size_t>(r * row_step + c * column_step)] =
                rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
        }
    }
    stored.view = TransitionTable{reinterpret_cast<const std::byte*>(stored.cells.data()), n,
                                  columns, row_step * cell, column_step * cell};
    return stored;
}

}  // namespace zelvane::testing
