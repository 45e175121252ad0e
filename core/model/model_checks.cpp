/*
 * Turns breaches of the model's rules into std::invalid_argument, with the offending value and its
 * limit in the text. The check functions return silently when the rule holds, while the throw_
 * functions are called once a caller has already found a bad cell. The checks of sizes and of the
 * start state read no table cell, so they can run before any row is touched.
 */
#include "model/model_checks.h"

#include <format>
#include <stdexcept>
#include <string>

namespace zelvane {
namespace {

[[noreturn]] void throw_in_context(std::string_view context, const std::string& message) {
    if (context.empty()) {
        throw std::invalid_argument(message);
    }
    throw std::invalid_argument(std::format("{}: {}", context, message));
}

}  // namespace

void throw_not_a_state(std::int64_t row, double cell, std::size_t limit, std::string_view context) {
    throw_in_context(context, std::format("transition_matrix[{}, 2] = {} is not a state in [0, {})",
                                          row, cell, limit));
}

void check_index_covers(const TransitionIndex& index, std::int32_t n_states) {
    // A longer index passes, its extra entries being ignored by the count. A negative n_states
    // casts to a size no index reaches, so it is refused here too.
    if (index.size() < static_cast<std::size_t>(n_states)) {
        throw std::invalid_argument(std::format(
            "transition_index has {} entries, fewer than n_states = {}", index.size(), n_states));
    }
}

void check_start_state(std::int32_t start_state, std::int32_t n_states) {
    // With n_states = 0 the interval is empty and every start state is refused.
    if (start_state < 0 || start_state >= n_states) {
        throw std::invalid_argument(
            std::format("start_state = {} is not a state in [0, {})", start_state, n_states));
    }
}

void check_one_per_state(std::string_view name, std::size_t entries, std::int64_t n_states) {
    if (entries != static_cast<std::size_t>(n_states)) {
        throw std::invalid_argument(
            std::format("{} has {} entries; the model has n_states = {}", name, entries, n_states));
    }
}

void check_policy_covers(std::size_t entries, std::int64_t n_states) {
    // Equality, unlike the index check: with n_states = 3, a policy of 4 entries is refused as
    // well as one of 2.
    if (entries != static_cast<std::size_t>(n_states)) {
        throw std::invalid_argument(
            std::format("actions has {} entries; a policy needs one per state, n_states = {}",
                        entries, n_states));
    }
}

std::int32_t first_row_label(const TransitionTable& table, std::size_t state, std::int32_t position,
                             RowRange range) {
    // Only range.first is tested. An empty range such as (3, 3) passes here when row 3 exists, and
    // is refused by sample_transition if a step draws from it.
    const bool label_readable =
        range.first >= 0 && range.first < table.rows && table.columns > label_column;
    // The cell is read only when it lies inside the table; the 0.0 is never returned, because the
    // next test refuses an unreadable label first.
    const double label = label_readable ? table(range.first, label_column) : 0.0;
    if (!label_readable || !fits_int32(label)) {
        throw std::invalid_argument(std::format(
            "transition_index[{}][{}] = ({}, {}): its first row must be a row of the table of {} "
            "rows whose column 1 is an action label ({})",
            state, position, range.first, range.second, table.rows, int32_cell_rule));
    }
    // The fits_int32 test has to precede this, as converting a double whose integer part is out of
    // range to an integer is undefined in C++.
    return truncate_to_int32(label);
}

void throw_not_a_label(std::int64_t row, double cell, std::string_view context) {
    throw_in_context(
        context, std::format("transition_matrix[{}, 1] = {} is not an action label ({})", row, cell,
                             int32_cell_rule));
}

}  // namespace zelvane
