// The checks that the planners make once per call, before their first sweep, so
// that the sweeps themselves can read the table and the values unchecked.
//
// A model passes when the index has an entry for every state below n_states and
// every range of those states lies within the table (its first row too, even when
// the range is empty, for its label), with a label that converts to int32 and next
// states in [0, value_count). Anything else throws std::invalid_argument naming the
// first offending range and cell, in index order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model_checks.h"
#include "table_rows.h"
#include "transition_table.h"

namespace zelvane {

// The checks that come before any range: an index entry per state, and the five
// columns when some state has an action.
void check_index_and_columns(const TransitionTable& table, const TransitionIndex& index,
                             std::int32_t n_states);

[[noreturn]] void throw_row_outside_table(std::size_t state, std::size_t position,
                                          RowRange range, std::int64_t row,
                                          std::int64_t table_rows);
[[noreturn]] void throw_not_a_label(std::size_t state, std::size_t position, RowRange range,
                                    std::int64_t row, double cell);
[[noreturn]] void throw_not_a_state(std::size_t state, std::size_t position, RowRange range,
                                    std::int64_t row, double cell, std::size_t value_count);

// After check_index_and_columns: checks the ranges one by one in index order, handing
// each checked range's label to visitor.action(label) and then each of its rows to
// visitor.row(next_state, probability, reward).
template <class Visitor>
void walk_checked_ranges(const TransitionTable& table, const TransitionIndex& index,
                         std::int32_t n_states, std::size_t value_count, Visitor& visitor) {
    read_rows(table, [&](const auto& rows) {
        for (std::size_t state = 0; state < static_cast<std::size_t>(n_states); ++state) {
            const std::vector<RowRange>& ranges = index[state];
            for (std::size_t position = 0; position < ranges.size(); ++position) {
                const RowRange range = ranges[position];
                const auto [first, end] = range;
                if (first < 0 || first >= table.rows) {
                    throw_row_outside_table(state, position, range, first, table.rows);
                }
                if (end > table.rows) {
                    throw_row_outside_table(state, position, range, end - 1, table.rows);
                }
                auto row = rows.row(first);
                const double label = rows.cell(row, label_column);
                if (!fits_int32(label)) {
                    throw_not_a_label(state, position, range, first, label);
                }
                visitor.action(truncate_to_int32(label));
                for (std::int64_t number = first; number < end; ++number) {
                    const double next = rows.cell(row, next_state_column);
                    if (!is_state(next, value_count)) {
                        throw_not_a_state(state, position, range, number, next, value_count);
                    }
                    visitor.row(truncate_to_int32(next), rows.cell(row, probability_column),
                                rows.cell(row, reward_column));
                    row = rows.next(row);
                }
            }
        }
    });
}

// After check_index_and_columns: the checks of the ranges alone.
void check_ranges(const TransitionTable& table, const TransitionIndex& index,
                  std::int32_t n_states, std::size_t value_count);

void check_planning_model(const TransitionTable& table, const TransitionIndex& index,
                          std::int32_t n_states, std::size_t value_count);

}  // namespace zelvane
