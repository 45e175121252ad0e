#include "planning_checks.h"

#include <format>
#include <stdexcept>

namespace zelvane {
namespace {

void check_range(const TransitionTable& table, RowRange range, std::size_t value_count,
                 std::int32_t state, std::size_t position) {
    const auto [first, end] = range;
    const auto where = std::format("transition_index[{}][{}] = ({}, {})", state, position,
                                   first, end);
    if (first < 0 || first >= table.rows) {
        throw std::invalid_argument(std::format(
            "{}: row {} is outside the table of {} rows", where, first, table.rows));
    }
    if (end > table.rows) {
        throw std::invalid_argument(std::format(
            "{}: row {} is outside the table of {} rows", where, end - 1, table.rows));
    }
    const double label = table(first, label_column);
    if (!fits_int32(label)) {
        throw std::invalid_argument(std::format(
            "{}: transition_matrix[{}, 1] = {} is not an action label (a finite number "
            "whose integer part fits 32 bits)",
            where, first, label));
    }
    for (std::int32_t row = first; row < end; ++row) {
        const double next = table(row, next_state_column);
        if (!fits_int32(next) || truncate_to_int32(next) < 0 ||
            static_cast<std::size_t>(truncate_to_int32(next)) >= value_count) {
            throw std::invalid_argument(std::format(
                "{}: transition_matrix[{}, 2] = {} is not a state in [0, {})", where, row,
                next, value_count));
        }
    }
}

}  // namespace

void check_planning_model(const TransitionTable& table, const TransitionIndex& index,
                          std::int32_t n_states, std::size_t value_count) {
    const auto states = static_cast<std::size_t>(n_states);
    if (index.size() < states) {
        throw std::invalid_argument(std::format(
            "transition_index has {} entries, fewer than n_states = {}", index.size(),
            n_states));
    }
    bool reads_rows = false;
    for (std::size_t state = 0; state < states; ++state) {
        reads_rows = reads_rows || !index[state].empty();
    }
    if (reads_rows && table.columns < model_columns) {
        throw std::invalid_argument(std::format(
            "transition_matrix has {} columns; the solvers read columns 1 to 4",
            table.columns));
    }
    for (std::size_t state = 0; state < states; ++state) {
        for (std::size_t position = 0; position < index[state].size(); ++position) {
            check_range(table, index[state][position], value_count,
                        static_cast<std::int32_t>(state), position);
        }
    }
}

}  // namespace zelvane
