// The checks that the planners make once per call, before their first sweep, so
// that the sweeps themselves can read the table and the values unchecked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "transition_table.h"

namespace zelvane {

// Throws std::invalid_argument unless the index has an entry for every state below
// n_states and every range of those states lies within the table (its first row
// too, even when empty, for its label), with a label that converts to int32 and
// next states in [0, value_count).
void check_planning_model(const TransitionTable& table, const TransitionIndex& index,
                          std::int32_t n_states, std::size_t value_count);

}  // namespace zelvane
