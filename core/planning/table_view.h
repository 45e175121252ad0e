// The sweeps' view of the table in place, through the index: the operations on a
// state's actions that the sweep kernels (bellman_sweep.h) use over any view.
// first_action(state) and end_action(state) bound a state's actions, action_value
// sums one, label names it, no_action() stands for none.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/table_rows.h"
#include "model/transition_table.h"

namespace zelvane {

// How best_action keeps its choice while it compares the actions. With a branch
// the processor runs ahead on its guess of the winner, which is the faster on
// tables in the cache, and in in-place sweeps where a state's new value feeds the
// next states. On tables beyond the cache a wrong guess would discard the table and
// value reads already in flight for the next actions, which there is most of the
// time of a sweep: selects keep them.
enum class Choice { branch, select };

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

template <class Rows, Choice choice_of_best>
class TableView {
public:
    using Action = const RowRange*;
    static constexpr Choice choice = choice_of_best;
    static constexpr bool sums_side_by_side = false;
    static constexpr bool groups_by_length = false;

    TableView(const Rows& rows, const TransitionIndex& index) : rows_(rows), index_(index) {}

    Action first_action(std::size_t state) const { return index_[state].data(); }
    Action end_action(std::size_t state) const {
        return index_[state].data() + index_[state].size();
    }
    static Action no_action() { return &empty_range; }
    double action_value(Action action, const double* values, double gamma) const {
        return zelvane::action_value(rows_, *action, values, gamma);
    }
    std::int32_t label(Action action) const {
        return truncate_to_int32(rows_.cell(rows_.row(action->first), label_column));
    }
    const Rows& rows() const { return rows_; }

private:
    static constexpr RowRange empty_range{0, 0};
    const Rows& rows_;
    const TransitionIndex& index_;
};

}  // namespace zelvane
