// The checks that the planners make once per call, before their first sweep, so that
// the sweeps themselves can read the table and the values unchecked.
//
// A model passes when the index has an entry for every state below n_states and
// every range of those states lies within the table (its first row too, even when
// the range is empty, for its label), with a label that converts to int32 and next
// states in [0, value_count). Anything else throws std::invalid_argument naming the
// first offending range and cell, in index order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "model/model_checks.h"
#include "model/transition_table.h"

namespace zelvane {

// Value iteration's starting values: one per state.
void check_value_count(const std::vector<double>& v_init, std::int32_t n_states);

// Policy iteration's starting values and policy: at least one per state.
void check_policy_lengths(std::int32_t n_states, const std::vector<double>& v_init,
                          const std::vector<std::int32_t>& policy_init);

// A policy, named by `name` in the message: an action position of each state, after
// the model's checks (the index has an entry for every state).
void check_positions(const TransitionIndex& index, std::size_t states,
                     const std::vector<std::int32_t>& positions,
                     std::string_view name = "policy_init");

// The checks that come before any range: an index entry per state, and the five
// columns when some state has an action.
void check_index_and_columns(const TransitionTable& table, const TransitionIndex& index,
                             std::int32_t n_states);

// The checks of each range and its cells, as a visitor of walk_ranges
// (planning/range_walk.h), after check_index_and_columns.
class RangeChecks {
public:
    RangeChecks(std::int64_t table_rows, std::size_t value_count)
        : table_rows_(table_rows), value_count_(value_count) {}

    void range(std::size_t state, std::size_t position, RowRange range) {
        state_ = state;
        position_ = position;
        range_ = range;
        if (range.first < 0 || range.first >= table_rows_) {
            throw_row_outside_table(range.first);
        }
        if (range.second > table_rows_) {
            throw_row_outside_table(range.second - 1);
        }
    }
    void label(double cell) {
        if (!fits_int32(cell)) {
            throw_not_a_label(cell);
        }
    }
    void row(std::int64_t number, double next, double, double) {
        if (!is_state(next, value_count_)) {
            throw_not_a_state(number, next);
        }
    }

private:
    [[noreturn]] void throw_row_outside_table(std::int64_t row) const;
    [[noreturn]] void throw_not_a_label(double cell) const;
    [[noreturn]] void throw_not_a_state(std::int64_t row, double cell) const;

    std::int64_t table_rows_;
    std::size_t value_count_;
    std::size_t state_ = 0;
    std::size_t position_ = 0;
    RowRange range_{};
};

}  // namespace zelvane
