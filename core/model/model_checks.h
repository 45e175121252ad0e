// The rules that more than one solver checks of a model, each in one place with the
// one message that reports its breach. A message names the cell or the argument;
// callers that know more (the range, the step) put that in front.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/transition_table.h"

namespace zelvane {

// A next state: a cell whose truncation toward zero is a state in [0, limit), that
// is a cell in (-1, limit). NaN is not. A limit past 2^31 counts as 2^31, beyond
// which no cell truncates to an int32.
inline bool is_state(double cell, std::size_t limit) {
    constexpr std::size_t int32_states = std::size_t{1} << 31;
    return cell > -1.0 && cell < static_cast<double>(limit < int32_states ? limit : int32_states);
}

// "transition_matrix[row, 2] = cell is not a state in [0, limit)", after
// "context: " when a context is given.
[[noreturn]] void throw_not_a_state(std::int64_t row, double cell, std::size_t limit,
                                    std::string_view context = {});

// "transition_matrix[row, 1] = cell is not an action label (...)", after "context: "
// when a context is given.
[[noreturn]] void throw_not_a_label(std::int64_t row, double cell, std::string_view context = {});

// "transition_index has N entries, fewer than n_states = n" unless the index has an
// entry for every state.
void check_index_covers(const TransitionIndex& index, std::int32_t n_states);

// "start_state = s is not a state in [0, n_states)" unless it is one.
void check_start_state(std::int32_t start_state, std::int32_t n_states);

// "name has N entries; the model has n_states = n" unless there is one entry per
// state.
void check_one_per_state(std::string_view name, std::size_t entries, std::int64_t n_states);

// "actions has N entries; a policy needs one per state, n_states = n" unless the
// policy has one action position per state.
void check_policy_covers(std::size_t entries, std::int64_t n_states);

// The label of the first row of index[state][position], the range given: refused,
// naming the range, unless that row is a row of the table whose column 1 is an action
// label.
std::int32_t first_row_label(const TransitionTable& table, std::size_t state, std::int32_t position,
                             RowRange range);

// What an integer cell must be, in the messages that refuse one.
inline constexpr std::string_view int32_cell_rule =
    "a finite number whose integer part fits 32 bits";

}  // namespace zelvane
