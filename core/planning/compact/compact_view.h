// The sweeps' view of a compact copy (compact_model.h): the same operations on a
// state's actions as TableView (planning/table_view.h), reading the rows through
// their codec. Each action's value is its own running sum in its own row order, so a
// sweep gives the same bits over either view. A copy grouped by length also sums
// every action of a run of states at once (action_values). Over a fixed_length copy the shape of
// the model (row_shape.h) may be known to the compiler.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>

#include "planning/compact/compact_model.h"
#include "planning/compact/known_count.h"
#include "planning/compact/row_codecs.h"
#include "planning/compact/row_shape.h"
#include "planning/table_view.h"

namespace zelvane {

template <RowFormat format, ActionLoop loop, RowShape shape = RowShape{}>
class CompactView {
public:
    using Action = std::int32_t;
    // Long actions are few per row, and their winner is often the same from sweep
    // to sweep; short ones are many, and a mispredicted winner costs more than
    // their sums.
    static constexpr Choice choice =
        loop == ActionLoop::side_by_side ? Choice::branch : Choice::select;
    static constexpr bool sums_side_by_side = loop == ActionLoop::side_by_side;
    static constexpr bool groups_by_length = loop == ActionLoop::by_length;
    // Every state's number of actions when the compiler knows it, else 0.
    static constexpr std::int32_t actions_per_state = shape.actions;

    explicit CompactView(const CompactModel& model)
        : first_action_(model.first_action.data()),
          action_rows_(model.action_rows.data()),
          row_length_(model.row_length),
          groups_(model.length_groups),
          by_length_order_(model.by_length_order.data()),
          labels_(model.labels.data()),
          rows_(model.rows),
          no_action_(model.no_action()) {}

    Action first_action(std::size_t state) const {
        if constexpr (shape.actions > 0) {
            return static_cast<Action>(state) * shape.actions;
        } else {
            return first_action_[state];
        }
    }
    Action end_action(std::size_t state) const { return first_action(state + 1); }
    Action no_action() const { return no_action_; }
    std::int32_t label(Action action) const { return labels_[action]; }
    // The entries that action_values writes, one per action.
    std::size_t action_count() const { return static_cast<std::size_t>(no_action_); }

    double action_value(Action action, const double* values, double gamma) const {
        const double reward = rows_.action_reward(action);
        double sum = 0.0;
        if constexpr (loop == ActionLoop::fixed_length) {
            const std::int32_t length = shape.row_length > 0 ? shape.row_length : row_length_;
            const std::int32_t first = action * length;
            for (std::int32_t row = first; row < first + length; ++row) {
                sum = sum + rows_.term(row, reward, values, gamma);
            }
        } else {
            const auto [first, end] = action_rows_[action];
            for (std::int32_t row = first; row < end; ++row) {
                sum = sum + rows_.term(row, reward, values, gamma);
            }
        }
        return sum;
    }

    // The values of count actions from first on, each its own sum in its own row
    // order, computed side by side over the rows they all have.
    template <std::size_t count>
    std::array<double, count> side_by_side(Action first, const double* values, double gamma) const
        requires(loop == ActionLoop::side_by_side)
    {
        std::array<double, count> rewards;
        std::array<std::int32_t, count> rows;
        std::array<double, count> sums;
        std::int32_t common = std::numeric_limits<std::int32_t>::max();
        for (std::size_t at = 0; at < count; ++at) {
            const Action action = first + static_cast<Action>(at);
            rewards[at] = rows_.action_reward(action);
            rows[at] = action_rows_[action].first;
            sums[at] = 0.0;
            common = std::min(common, action_rows_[action].second - rows[at]);
        }
        for (std::int32_t step = 0; step < common; ++step) {
            for (std::size_t at = 0; at < count; ++at) {
                sums[at] = sums[at] + rows_.term(rows[at] + step, rewards[at], values, gamma);
            }
        }
        for (std::size_t at = 0; at < count; ++at) {
            const std::int32_t end = action_rows_[first + static_cast<Action>(at)].second;
            for (std::int32_t row = rows[at] + common; row < end; ++row) {
                sums[at] = sums[at] + rows_.term(row, rewards[at], values, gamma);
            }
        }
        return sums;
    }

    // Writes the value of every action in [first, end) to action_values[action], group
    // after group. Each group's actions lie in index order, so those of the range are
    // a run of its slots. Lengths up to 8 are known to the compiler, so that it unrolls
    // their loops.
    void action_values(Action first, Action end, const double* values, double gamma,
                       double* action_values) const
        requires(loop == ActionLoop::by_length)
    {
        for (const LengthGroup& group : groups_) {
            const std::int32_t* group_first = by_length_order_ + group.first_slot;
            const std::int32_t* group_end = by_length_order_ + group.end_slot;
            const auto slot = [&](Action action) {
                return static_cast<std::int32_t>(std::lower_bound(group_first, group_end, action) -
                                                 by_length_order_);
            };
            const std::int32_t first_slot = slot(first);
            // Every action of a group but the long ones has the group's length.
            const LengthGroup run{group.length, first_slot, slot(end),
                                  group.first_row + (first_slot - group.first_slot) * group.length};
            if (group.length == long_action_rows) {
                for (std::int32_t at = run.first_slot; at < run.end_slot; ++at) {
                    const Action action = by_length_order_[at];
                    action_values[action] = action_value(action, values, gamma);
                }
                continue;
            }
            const auto sum = [&]<std::int32_t known_length>() {
                sum_group<known_length>(run, values, gamma, action_values);
            };
            with_known_count<1, 8>(group.length, sum, [&] { sum.template operator()<0>(); });
        }
    }

private:
    // The actions of a run of a group's slots, of known length, or with known_length 0
    // of the run's; their rows one action after another from run.first_row on.
    template <std::int32_t known_length>
    void sum_group(const LengthGroup& run, const double* values, double gamma,
                   double* action_values) const {
        const std::int32_t length = known_length > 0 ? known_length : run.length;
        std::int32_t row = run.first_row;
        for (std::int32_t slot = run.first_slot; slot < run.end_slot; ++slot) {
            const Action action = by_length_order_[slot];
            const double reward = rows_.action_reward(action);
            double sum = 0.0;
            for (std::int32_t step = 0; step < length; ++step) {
                sum = sum + rows_.term(row + step, reward, values, gamma);
            }
            action_values[action] = sum;
            row += length;
        }
    }

    const std::int32_t* first_action_;
    const RowRange* action_rows_;
    std::int32_t row_length_;
    std::span<const LengthGroup> groups_;
    const std::int32_t* by_length_order_;
    const std::int32_t* labels_;
    typename RowCodec<format>::Reader rows_;
    Action no_action_;
};

}  // namespace zelvane
