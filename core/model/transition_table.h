// The transition table and its index.
//
// A model is a two-dimensional float64 table whose rows are single transitions:
// column 0 the state, 1 the action label, 2 the next state, 3 the probability and
// 4 the reward. Rows are grouped by state, then by action. Columns 0 to 2 are read
// as 32-bit integers by truncation toward zero; further columns are ignored.
//
// The index names, for every state, the half-open row range of each of its actions.
// Entry k describes state k, and an action is named by its position in its entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace zelvane {

// Read-only view of a float64 table with any strides: a slice, a transposed or a
// Fortran-ordered array reads the same cells as a contiguous copy of it.
struct TransitionTable {
    const std::byte* data;
    std::int64_t rows;
    std::int64_t columns;
    std::int64_t row_stride;     // bytes
    std::int64_t column_stride;  // bytes

    // memcpy, not a cast: a numpy view need not be aligned to 8 bytes.
    double operator()(std::int64_t row, std::int64_t column) const {
        double cell;
        std::memcpy(&cell, data + row * row_stride + column * column_stride, sizeof cell);
        return cell;
    }
};

inline constexpr std::int64_t state_column = 0;
inline constexpr std::int64_t label_column = 1;
inline constexpr std::int64_t next_state_column = 2;
inline constexpr std::int64_t probability_column = 3;
inline constexpr std::int64_t reward_column = 4;
inline constexpr std::int64_t model_columns = 5;

// (first_row, end_row), half-open.
using RowRange = std::pair<std::int32_t, std::int32_t>;
using TransitionIndex = std::vector<std::vector<RowRange>>;

// True when truncating the cell toward zero gives a 32-bit integer; false for NaN,
// infinities and values out of range, whose conversion C++ leaves undefined.
inline bool fits_int32(double cell) {
    return cell > -2147483649.0 && cell < 2147483648.0;
}

// Truncation toward zero of a cell that fits_int32.
inline std::int32_t truncate_to_int32(double cell) {
    return static_cast<std::int32_t>(cell);
}

// Runs of equal state (column 0) open entries, runs of equal action label
// (column 1) within a state open ranges; the table is neither sorted nor searched.
// An empty table gives one entry holding the empty range (0, 0). Throws
// std::invalid_argument for a cell that it reads and that does not fit_int32, or
// for a table too narrow for the columns it reads.
TransitionIndex build_transition_index(const TransitionTable& table);

}  // namespace zelvane
