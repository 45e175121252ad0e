/*
 * Turns down planner input with std::invalid_argument, each message carrying the offending
 * numbers. The length checks compare sizes alone; check_positions looks into the index and so must
 * follow the check that it covers the states; check_index_and_columns comes before the walk that
 * feeds RangeChecks. The RangeChecks members here build messages from the state, position and
 * range that the latest range() call stored.
 */
#include "planning/planning_checks.h"

#include <format>
#include <stdexcept>
#include <string>

#include "model/model_checks.h"
#include "model/table_rows.h"

namespace zelvane {

void check_value_count(const std::vector<double>& v_init, std::int32_t n_states) {
    if (v_init.size() != static_cast<std::size_t>(n_states)) {
        throw std::invalid_argument(
            std::format("v_init has {} entries; value iteration needs one per state, n_states = {}",
                        v_init.size(), n_states));
    }
}

void check_policy_lengths(std::int32_t n_states, const std::vector<double>& v_init,
                          const std::vector<std::int32_t>& policy_init) {
    const auto states = static_cast<std::size_t>(n_states);
    if (v_init.size() < states) {
        throw std::invalid_argument(std::format("v_init has {} entries, fewer than n_states = {}",
                                                v_init.size(), n_states));
    }
    if (policy_init.size() < states) {
        throw std::invalid_argument(std::format(
            "policy_init has {} entries, fewer than n_states = {}", policy_init.size(), n_states));
    }
}

void check_positions(const TransitionIndex& index, std::size_t states,
                     const std::vector<std::int32_t>& positions, std::string_view name) {
    for (std::size_t state = 0; state < states; ++state) {
        const std::int32_t position = positions[state];
        // The sign is tested first, so the cast never sees a negative number. A state without
        // actions refuses even position 0, since 0 >= 0, so a policy can't be given for a model
        // with such a state.
        if (position < 0 || static_cast<std::size_t>(position) >= index[state].size()) {
            throw std::invalid_argument(
                std::format("{}[{}] = {} is not an action position of state {}, which has "
                            "{} action(s)",
                            name, state, position, state, index[state].size()));
        }
    }
}

void check_index_and_columns(const TransitionTable& table, const TransitionIndex& index,
                             std::int32_t n_states) {
    check_index_covers(index, n_states);
    const auto states = static_cast<std::size_t>(n_states);
    // The search ends at the first state with an action. With none, no row is read, and a table of
    // any width passes.
    bool reads_rows = false;
    for (std::size_t state = 0; state < states && !reads_rows; ++state) {
        reads_rows = !index[state].empty();
    }
    if (reads_rows && table.columns < model_columns) {
        throw std::invalid_argument(std::format(
            "transition_matrix has {} columns; the solvers read columns 1 to 4", table.columns));
    }
}

namespace {

std::string range_at(std::size_t state, std::size_t position, RowRange range) {
    return std::format("transition_index[{}][{}] = ({}, {})", state, position, range.first,
                       range.second);
}

}  // namespace

// For a range that ends too late, the row named is the last it would read: (8, 12) in a table of
// 10 rows reports row 11.
void RangeChecks::throw_row_outside_table(std::int64_t row) const {
    throw std::invalid_argument(std::format("{}: row {} is outside the table of {} rows",
                                            range_at(state_, position_, range_), row, table_rows_));
}

// The label comes from the range's first row, so that row is the one reported. The qualified name
// reaches the free function, which this member's name would otherwise hide.
void RangeChecks::throw_not_a_label(double cell) const {
    zelvane::throw_not_a_label(range_.first, cell, range_at(state_, position_, range_));
}

void RangeChecks::throw_not_a_state(std::int64_t row, double cell) const {
    zelvane::throw_not_a_state(row, cell, value_count_, range_at(state_, position_, range_));
}

}  // namespace zelvane
