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

// What an integer cell must be, in the messages that refuse one.
inline constexpr std::string_view int32_cell_rule =
    "a finite number whose integer part fits 32 bits";

}  // namespace zelvane
