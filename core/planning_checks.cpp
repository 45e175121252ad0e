/*
 * Rejects a malformed model by throwing std::invalid_argument before planning reads it.
 * check_planning_model first settles that the index covers the states and that the table is wide
 * enough, because the walk over the ranges that follows looks up the index by state and reads
 * cells by column without testing either. The helpers that report a bad range all prefix their
 * message with the text from range_at.
 */
#include "planning_checks.h"

#include <format>
#include <stdexcept>

#include "model_checks.h"

namespace zelvane {
namespace {

std::string range_at(std::size_t state, std::size_t position, RowRange range) {
    return std::format("transition_index[{}][{}] = ({}, {})", state, position, range.first,
                       range.second);
}

// Ignores what the walk hands over, so that check_ranges runs it for its exceptions alone.
struct ChecksOnly {
    void action(std::int32_t) {}
    void row(std::int32_t, double, double) {}
};

}  // namespace

void check_index_and_columns(const TransitionTable& table, const TransitionIndex& index,
                             std::int32_t n_states) {
    check_index_covers(index, n_states);
    const auto states = static_cast<std::size_t>(n_states);
    // The width matters once a state has an action: with n_states = 2 and two empty index entries
    // a 3-column table passes, while a single range, even an empty one, demands the full width.
    bool reads_rows = false;
    for (std::size_t state = 0; state < states && !reads_rows; ++state) {
        reads_rows = !index[state].empty();
    }
    if (reads_rows && table.columns < model_columns) {
        throw std::invalid_argument(std::format(
            "transition_matrix has {} columns; the solvers read columns 1 to 4",
            table.columns));
    }
}

void throw_row_outside_table(std::size_t state, std::size_t position, RowRange range,
                             std::int64_t row, std::int64_t table_rows) {
    throw std::invalid_argument(std::format("{}: row {} is outside the table of {} rows",
                                            range_at(state, position, range), row,
                                            table_rows));
}

void throw_not_a_label(std::size_t state, std::size_t position, RowRange range,
                       std::int64_t row, double cell) {
    // Four arguments fewer than five: this is the overload that takes the place as text, not a
    // recursion.
    throw_not_a_label(row, cell, range_at(state, position, range));
}

void throw_not_a_state(std::size_t state, std::size_t position, RowRange range,
                       std::int64_t row, double cell, std::size_t value_count) {
    throw_not_a_state(row, cell, value_count, range_at(state, position, range));
}

void check_ranges(const TransitionTable& table, const TransitionIndex& index,
                  std::int32_t n_states, std::size_t value_count) {
    ChecksOnly checks_only;
    walk_checked_ranges(table, index, n_states, value_count, checks_only);
}

void check_planning_model(const TransitionTable& table, const TransitionIndex& index,
                          std::int32_t n_states, std::size_t value_count) {
    check_index_and_columns(table, index, n_states);
    check_ranges(table, index, n_states, value_count);
}

}  // namespace zelvane
