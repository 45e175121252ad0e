// Tables for the core tests, stored in any layout that a numpy view can have: the
// same cells reach the functions through other strides, alignments and orders.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "model/transition_table.h"

namespace zelvane::testing {

// Where the cells of a table lie in the buffer that holds them.
struct Layout {
    const char* name;
    std::int64_t extra_columns;  // of the buffer, beyond the table's own
    std::int64_t row_step;       // rows of the buffer per table row
    bool column_major;
    bool reversed;            // a negative row stride
    std::size_t byte_offset;  // 1 leaves the doubles unaligned
};

inline constexpr Layout row_major{"row_major", 0, 1, false, false, 0};
inline constexpr Layout wider_rows{"wider_rows", 3, 1, false, false, 0};
inline constexpr Layout every_third_row{"every_third_row", 0, 3, false, false, 0};
inline constexpr Layout column_major{"column_major", 0, 1, true, false, 0};
inline constexpr Layout reversed_rows{"reversed_rows", 0, 1, false, true, 0};
inline constexpr Layout unaligned{"unaligned", 0, 1, false, false, 1};
inline constexpr Layout layouts[] = {row_major,    wider_rows,    every_third_row,
                                     column_major, reversed_rows, unaligned};

// A table's cells, given row by row, laid out in a buffer of its own; the cells of
// the buffer outside the table hold NaN.
class StoredTable {
public:
    StoredTable(const std::vector<double>& cells, std::int64_t columns, const Layout& layout) {
        const std::int64_t rows =
            columns == 0 ? 0 : static_cast<std::int64_t>(cells.size()) / columns;
        const std::int64_t buffer_columns = columns + layout.extra_columns;
        const std::int64_t buffer_rows = std::max<std::int64_t>(1, rows * layout.row_step);
        constexpr auto cell = static_cast<std::int64_t>(sizeof(double));
        std::int64_t row_stride = layout.column_major ? cell : buffer_columns * cell;
        const std::int64_t column_stride = layout.column_major ? buffer_rows * cell : cell;
        row_stride *= layout.row_step;
        bytes_.assign(
            static_cast<std::size_t>(buffer_rows * buffer_columns * cell) + layout.byte_offset,
            std::byte{0xff});
        std::byte* origin = bytes_.data() + layout.byte_offset;
        if (layout.reversed && rows > 0) {
            origin += (rows - 1) * row_stride;
            row_stride = -row_stride;
        }
        for (std::int64_t row = 0; row < rows; ++row) {
            for (std::int64_t column = 0; column < columns; ++column) {
                std::memcpy(origin + row * row_stride + column * column_stride,
                            &cells[static_cast<std::size_t>(row * columns + column)],
                            sizeof(double));
            }
        }
        view = TransitionTable{origin, rows, columns, row_stride, column_stride};
    }
    StoredTable(const StoredTable&) = delete;
    StoredTable& operator=(const StoredTable&) = delete;
    StoredTable(StoredTable&&) = default;

    TransitionTable view{};

private:
    std::vector<std::byte> bytes_;
};

inline StoredTable store(const std::vector<std::vector<double>>& rows,
                         const Layout& layout = row_major) {
    const std::size_t columns = rows.empty() ? 5 : rows[0].size();
    std::vector<double> cells;
    for (const std::vector<double>& row : rows) {
        cells.insert(cells.end(), row.begin(), row.end());
    }
    return StoredTable(cells, static_cast<std::int64_t>(columns), layout);
}

// One state whose one action (label 3) loops back with reward 1.0.
struct OneStateLoop {
    StoredTable table = store({{0.0, 3.0, 0.0, 1.0, 1.0}});
    TransitionIndex index = {{{0, 1}}};
};

}  // namespace zelvane::testing
