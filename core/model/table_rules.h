// The rules a transition table keeps to be a model, beyond what the module needs to
// read it safely: a table that breaks them is solved all the same, to numbers that
// mean nothing. check_table_rules finds the first fault in one pass over the rows
// (two when a next state lies past the table's states), and leaves the wording of
// its message to the caller.
//
// The rules, ranked: where a table breaks several, the fault reported is the first
// row breaking the highest-ranked rule broken, however early other rules break.
//
//   state_not_whole          column 0 is not a whole number (NaN and infinities are not)
//   label_not_whole          column 1 likewise
//   next_state_not_whole     column 2 likewise
//   label_beyond_32_bits     a label below -2^31 or above 2^31 - 1
//   first_state_not_zero     row 0's state is not 0 (-0.0 is 0)
//   state_step               a state that is neither the state of the row before nor
//                            one more: states come as runs 0, 1, ..., n - 1
//   n_states_below_table     n_states is given and smaller than the table's n
//   n_states_beyond_table    n_states is given and larger: its last states have no rows
//   next_state_negative      a next state below 0
//   next_state_without_rows  a next state of n or more
//   action_split             a run of rows of a state and label after another run of the
//                            same state and label: an action's rows are consecutive
//   probability_not_valid    a probability that is not finite, or below 0
//   probability_sum          an action's probabilities sum to more than 1e-9 from 1
//   reward_not_finite        a reward that is not finite
//
// A rule ranked below others reads the table as those describe it: n is the last
// row's state + 1, and an action is a run of rows of one state and one label. An
// action's probabilities are summed as its first one plus the pairwise sum of the
// rest (in blocks of eight, halved past 128 rows), the order the package's checks
// have always summed them in: which sums pass, and the sum reported, stay the same.
// Cells are compared and subtracted as doubles, as they are stored.
#pragma once

#include <cstdint>
#include <optional>

#include "model/transition_table.h"

namespace zelvane {

enum class TableRule {
    state_not_whole,
    label_not_whole,
    next_state_not_whole,
    label_beyond_32_bits,
    first_state_not_zero,
    state_step,
    n_states_below_table,
    n_states_beyond_table,
    next_state_negative,
    next_state_without_rows,
    action_split,
    probability_not_valid,
    probability_sum,
    reward_not_finite,
};

// A broken rule, with the numbers its message shows. The n_states rules name no row:
// their rows are -1 and their numbers NaN.
struct TableFault {
    TableRule rule;
    // The rows at fault, half-open: the first row breaking the rule, or for
    // probability_sum the rows of the action whose sum is off.
    std::int64_t row;
    std::int64_t end_row;
    // The cell at fault, in the column the rule reads; for probability_sum the sum.
    double value;
    // The state and label of `row`, and the state of the row before it (NaN at row 0).
    double state;
    double label;
    double previous_state;
};

struct TableRulesCheck {
    // The table's n: the last row's state + 1, or 0 where a rule up to state_step is
    // broken, since the rows then count no states.
    std::int64_t n_states;
    std::optional<TableFault> fault;
};

// The table's first fault, with n_states >= 0 the number of states it must have
// (any number when negative). Throws std::invalid_argument for a table of no rows or
// of fewer than 5 columns, to which the rules do not apply.
TableRulesCheck check_table_rules(const TransitionTable& table, std::int64_t n_states);

}  // namespace zelvane
