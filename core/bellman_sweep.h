// The sweep kernels shared by value iteration and policy iteration, for either
// view of the table (table_rows.h). They compute exactly what planning.h states:
// every action value is its own running sum in row order, and the best action is
// the first strictly greater one in index order.
//
// The kernels read the table and the values unchecked: every call checks its model
// once, before the first sweep (planning_checks.h), so that each next state here is
// a valid value index and each chosen first row has a label.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "table_rows.h"
#include "transition_table.h"

namespace zelvane {

template <class Rows>
double action_value(const Rows& rows, RowRange range, const double* values, double gamma) {
    double sum = 0.0;
    typename Rows::Row row = rows.row(range.first);
    // In 64 bits: a reversed range such as (1, -2^31) is empty, and its length
    // would overflow 32.
    for (std::int64_t left = std::int64_t{range.second} - range.first; left > 0; --left) {
        // A checked next state is an integer in [0, values), so its 64-bit
        // truncation is its 32-bit one and needs no sign extension.
        const auto next = static_cast<std::int64_t>(rows.cell(row, next_state_column));
        sum = sum + (gamma * values[next] + rows.cell(row, reward_column)) *
                        rows.cell(row, probability_column);
        row = rows.next(row);
    }
    return sum;
}

struct BestAction {
    double value;
    std::int32_t label;
    RowRange range;
};

// How best_action keeps its choice while it compares the actions. With a branch
// the processor runs ahead on its guess of the winner, which is the faster on
// tables in the cache, and in in-place sweeps where a state's new value feeds the
// next states. On tables beyond the cache a wrong guess would discard the table and
// value reads already in flight for the next actions, which there is most of the
// time of a sweep: selects keep them.
enum class Choice { branch, select };

inline Choice choice_for(const TransitionTable& table) {
    return beyond_cache(table) ? Choice::select : Choice::branch;
}

// The best of a state's actions; -inf, label 0 and the range (0, 0) when none is
// greater than -inf.
template <Choice choice, class Rows>
BestAction best_action(const Rows& rows, const std::vector<RowRange>& ranges,
                       const double* values, double gamma) {
    const auto label_of = [&](const RowRange& range) {
        return truncate_to_int32(rows.cell(rows.row(range.first), label_column));
    };
    if constexpr (choice == Choice::branch) {
        // The label read inside the branch also keeps the compiler from turning the
        // branch into selects.
        BestAction best{-std::numeric_limits<double>::infinity(), 0, RowRange{0, 0}};
        for (const RowRange& range : ranges) {
            const double q = action_value(rows, range, values, gamma);
            if (q > best.value) {
                best = {q, label_of(range), range};
            }
        }
        return best;
    } else {
        double best = -std::numeric_limits<double>::infinity();
        const RowRange* chosen = nullptr;
        for (const RowRange& range : ranges) {
            const double q = action_value(rows, range, values, gamma);
            const bool greater = q > best;
            best = greater ? q : best;
            chosen = greater ? &range : chosen;
        }
        if (chosen == nullptr) {
            return {best, 0, RowRange{0, 0}};
        }
        return {best, label_of(*chosen), *chosen};
    }
}

// A hint that the cells at address will be read soon; no effect on results.
inline void prefetch(const void* address) {
#if defined(__GNUC__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

// Policy evaluation reads one range per state, scattered over the table, and the
// values of its next states, scattered over the value vector. On a table beyond the
// cache each state would wait for both in turn. Fetching the rows of the range
// 2 * ahead states on, and the values that the first rows of the range `ahead`
// states on need, overlaps those waits. Reading a next state of that later range
// is safe: the checks cover every range of the policy.
struct PolicyPrefetch {
    static constexpr std::size_t ahead = 16;
    static constexpr std::int32_t value_rows = 4;   // per range
    static constexpr RowAddress row_lines = 3;      // 64-byte lines of table per range
};

template <class Rows>
void prefetch_policy_reads(const Rows& rows, const std::vector<RowRange>& policy,
                           std::size_t state, const double* values) {
    const std::size_t rows_state = state + 2 * PolicyPrefetch::ahead;
    if (rows_state < policy.size()) {
        const RowAddress first = rows.row(policy[rows_state].first);
        for (RowAddress line = 0; line < PolicyPrefetch::row_lines; ++line) {
            prefetch(reinterpret_cast<const void*>(first + 64 * line));
        }
    }
    const std::size_t values_state = state + PolicyPrefetch::ahead;
    if (values_state < policy.size()) {
        const auto [first, end] = policy[values_state];
        const std::int64_t last =
            std::min<std::int64_t>(std::int64_t{first} + PolicyPrefetch::value_rows, end);
        for (std::int64_t index = first; index < last; ++index) {
            const auto next = static_cast<std::int64_t>(
                rows.cell(rows.row(index), next_state_column));
            prefetch(values + next);
        }
    }
}

// One sweep over states 0 .. n_states - 1 in order. Reading and writing the same
// vector makes it an in-place (Gauss-Seidel) sweep; a state's own value is replaced
// only after all its actions have read it.
template <Choice choice, class Rows>
void bellman_sweep(const Rows& rows, const TransitionIndex& index, std::int32_t n_states,
                   double gamma, const double* read, double* write, std::int32_t* labels) {
    for (std::int32_t state = 0; state < n_states; ++state) {
        const BestAction best =
            best_action<choice>(rows, index[static_cast<std::size_t>(state)], read, gamma);
        write[state] = best.value;
        labels[state] = best.label;
    }
}

}  // namespace zelvane
