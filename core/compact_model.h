// A planner's private, compact copy of what its sweeps read: per state its actions,
// per action its label and its rows, and per row the next state, the probability
// and the reward, with the bits of the table's cells. Rows lie action after action,
// in index order or in the order of the actions' sums (by_length below), so that a
// sweep streams through them.
//
// A sweep over the table reads 40 bytes a row; over the copy it reads 4 to 20, in
// one of three formats that the copy chooses from what the table holds:
//   coded: a row is one 32-bit word, its next state in the low bits and, above them,
//     the code of its (probability, reward) pair among the few distinct pairs of the
//     model (gridworlds and other models built from a handful of numbers);
//   reward_per_action: a next state and a probability, when every row of an action
//     has the reward of its first row (rewards given per state and action);
//   full: a next state, a probability and a reward.
// and it lays the rows out for one of three loops over a state's actions, chosen from
// the lengths of their ranges:
//   fixed_length: every action padded to the longest one's row count with rows of
//     probability and reward 0.0 whose next state is value_count, so that the loop
//     over an action's rows always runs the same number of times (a loop whose count
//     varies from action to action costs a mispredicted branch per action);
//   paired: actions of many rows summed two at a time, side by side, which keeps two
//     of their long chains of dependent additions in flight;
//   by_length: any other model, for Jacobi sweeps. Its actions are grouped by their
//     row count, and each group's rows lie together, so that a sweep that reads
//     only the values of the sweep before can sum the actions of one length after
//     another into an array of action values with a loop whose count does not
//     change, and then take each state's best of them;
//   one_by_one: any other model, for sweeps in place, which must take each state's
//     actions in turn: rows in index order keep their reads in order.
// With paired loops, actions whose rows repeat an earlier action's share them:
// models whose next state depends on the state and action only through what the
// action leaves behind (cars after the night's moves, stock after an order) repeat
// the same rows for many actions, and a sweep then reads them from the cache.
// The copy is made in the same pass as the checks of planning_checks.h, and only
// when it fits max_copy_bytes and half the table's bytes; it lives for one call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "large_buffer.h"
#include "transition_table.h"

namespace zelvane {

// The most that the rows of one copy may take, whatever the table's size.
inline constexpr std::size_t max_copy_bytes = std::size_t{1} << 30;

enum class RowFormat { coded, reward_per_action, full };
enum class ActionLoop { fixed_length, paired, by_length, one_by_one };

// How a solver's sweeps read the values: only those of the sweep before (Jacobi),
// or those they have just written too (Gauss-Seidel, and policy iteration's).
enum class SweepOrder { jacobi, in_place };

// Actions of at least this many rows form the last group of a by_length copy, whose
// lengths may differ.
inline constexpr std::int32_t long_action_rows = 32;

struct ProbabilityReward {
    double probability;
    double reward;
};

// The actions of one row count, or the long actions: by_length_order[first_slot,
// end_slot), their rows one action after another from first_row on.
struct LengthGroup {
    std::int32_t length;  // long_action_rows for the group of long actions
    std::int32_t first_slot;
    std::int32_t end_slot;
    std::int32_t first_row;
};

struct CompactModel {
    RowFormat format;
    ActionLoop loop;
    // The actions of state s are [first_action[s], first_action[s + 1]). The last
    // action, past every state's, has no rows: it stands for "no action" in a policy.
    std::vector<std::int32_t> first_action;
    // The rows of each action, or with fixed_length rows [a * row_length,
    // (a + 1) * row_length). With paired loops, actions whose rows hold the same
    // cells as an earlier action's share that action's rows.
    std::vector<RowRange> action_rows;
    std::int32_t row_length = 0;
    // by_length: the groups in increasing length, and the actions group after group,
    // each group's in index order.
    std::vector<LengthGroup> length_groups;
    std::vector<std::int32_t> by_length_order;
    std::vector<std::int32_t> labels;
    // Per row: its next state, and in coded rows the pair code above next_bits.
    LargeBuffer<std::uint32_t> words;
    int next_bits = 0;
    // full: the pair of each row; reward_per_action: the probability of each row.
    LargeBuffer<double> row_numbers;
    // coded: the pairs by code.
    std::vector<ProbabilityReward> pairs;
    // reward_per_action: the reward of each action's rows.
    std::vector<double> action_rewards;

    std::int32_t no_action() const { return static_cast<std::int32_t>(labels.size()) - 1; }
};

// Checks the model as check_planning_model does, with the same messages, and copies
// it for sweeps in the given order when copy_wanted and the copy fits; otherwise, or
// when its memory cannot be had, returns nothing and the sweeps are to read the
// table in place. A sweep over the copy reads values[value_count], which must hold
// 0.0.
std::optional<CompactModel> check_and_compact(const TransitionTable& table,
                                              const TransitionIndex& index,
                                              std::int32_t n_states, std::size_t value_count,
                                              bool copy_wanted, SweepOrder order);

}  // namespace zelvane
