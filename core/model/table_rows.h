// The two ways the hot loops read a TransitionTable's cells: as dense rows of
// doubles when the columns of a row are adjacent aligned doubles (a C-contiguous
// array, or rows sliced out of one), else through the strides. Both read exactly
// the cell T(r, c) names; the dense form lets the compiler address a row's cells
// with constant offsets and without a copy per cell.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "model/transition_table.h"

namespace zelvane {

// A row is named by its address as an integer: the sweeps step from row to row and
// may step past the last one (or, for a negative stride, before the first) without
// ever reading there, which pointer arithmetic would not allow.
using RowAddress = std::uintptr_t;

// The rows' addresses, which both ways step through alike.
struct RowSteps {
    using Row = RowAddress;

    RowAddress first_row;
    std::int64_t row_stride;  // bytes

    Row row(std::int64_t index) const {
        return first_row + static_cast<RowAddress>(index * row_stride);
    }
    Row next(Row row) const { return row + static_cast<RowAddress>(row_stride); }
};

// Rows whose cells are adjacent doubles: row_stride is a multiple of 8.
struct DenseRows : RowSteps {
    double cell(Row row, std::int64_t column) const {
        return reinterpret_cast<const double*>(row)[column];
    }
};

struct StridedRows : RowSteps {
    std::int64_t column_stride;  // bytes

    double cell(Row row, std::int64_t column) const {
        double value;
        std::memcpy(&value, reinterpret_cast<const std::byte*>(row) + column * column_stride,
                    sizeof value);
        return value;
    }
};

// Whether the rows span more memory than a core's share of the cache holds, so that
// the sweeps wait on memory rather than on arithmetic.
inline bool beyond_cache(const TransitionTable& table) {
    constexpr std::int64_t cache_bytes = std::int64_t{8} << 20;
    constexpr auto cell_bytes = static_cast<std::int64_t>(sizeof(double));
    const std::int64_t row_bytes = table.row_stride < 0 ? -table.row_stride : table.row_stride;
    return table.rows * std::max(row_bytes, table.columns * cell_bytes) > cache_bytes;
}

inline bool has_dense_rows(const TransitionTable& table) {
    constexpr auto cell_bytes = static_cast<std::int64_t>(sizeof(double));
    return table.column_stride == cell_bytes && table.row_stride % cell_bytes == 0 &&
           reinterpret_cast<std::uintptr_t>(table.data) % alignof(double) == 0;
}

// Calls read(rows) with the DenseRows or StridedRows view of the table, decided
// once per call.
template <class Read>
decltype(auto) read_rows(const TransitionTable& table, Read&& read) {
    const auto first_row = reinterpret_cast<RowAddress>(table.data);
    if (has_dense_rows(table)) {
        return read(DenseRows{{first_row, table.row_stride}});
    }
    return read(StridedRows{{first_row, table.row_stride}, table.column_stride});
}

}  // namespace zelvane
