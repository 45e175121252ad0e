// The two ways a sweep reads a model: the table in place, through the index
// (TableView), or a compact copy of it (CompactView, compact_model.h). Both give the
// sweep kernels (bellman_sweep.h) the same few operations on a state's actions:
// first_action(state) and end_action(state) bound them, action_value sums one, label
// names it, no_action() stands for none. Both compute action_value exactly as
// planning.h states it, so a sweep gives the same bits over either. A copy grouped
// by length also sums every action at once (all_action_values), each in its own row
// order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "compact_model.h"
#include "table_rows.h"
#include "transition_table.h"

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
    static constexpr bool pairs_actions = false;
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

template <RowFormat format, ActionLoop loop>
class CompactView {
public:
    using Action = std::int32_t;
    // Long actions are few per row, and their winner is often the same from sweep
    // to sweep; short ones are many, and a mispredicted winner costs more than
    // their sums.
    static constexpr Choice choice = loop == ActionLoop::paired ? Choice::branch : Choice::select;
    static constexpr bool pairs_actions = loop == ActionLoop::paired;
    static constexpr bool groups_by_length = loop == ActionLoop::by_length;

    explicit CompactView(const CompactModel& model)
        : first_action_(model.first_action.data()),
          action_rows_(model.action_rows.data()),
          row_length_(model.row_length),
          groups_(model.length_groups),
          by_length_order_(model.by_length_order.data()),
          labels_(model.labels.data()),
          words_(model.words.data()),
          numbers_(model.row_numbers.data()),
          pairs_(model.pairs.data()),
          rewards_(model.action_rewards.data()),
          next_bits_(model.next_bits),
          next_mask_((1u << model.next_bits) - 1),
          no_action_(model.no_action()) {}

    Action first_action(std::size_t state) const { return first_action_[state]; }
    Action end_action(std::size_t state) const { return first_action_[state + 1]; }
    Action no_action() const { return no_action_; }
    std::int32_t label(Action action) const { return labels_[action]; }
    // The entries that all_action_values writes.
    std::size_t action_count() const { return static_cast<std::size_t>(no_action_); }

    double action_value(Action action, const double* values, double gamma) const {
        const double reward = action_reward(action);
        double sum = 0.0;
        if constexpr (loop == ActionLoop::fixed_length) {
            const std::int32_t first = action * row_length_;
            for (std::int32_t row = first; row < first + row_length_; ++row) {
                sum = sum + term(row, reward, values, gamma);
            }
        } else {
            const auto [first, end] = action_rows_[action];
            for (std::int32_t row = first; row < end; ++row) {
                sum = sum + term(row, reward, values, gamma);
            }
        }
        return sum;
    }

    // The values of two actions, each its own sum in its own row order, computed
    // side by side over the rows they both have.
    std::pair<double, double> action_values(Action first, Action second, const double* values,
                                            double gamma) const {
        const double first_reward = action_reward(first);
        const double second_reward = action_reward(second);
        auto [first_row, first_end] = action_rows_[first];
        auto [second_row, second_end] = action_rows_[second];
        double first_sum = 0.0;
        double second_sum = 0.0;
        while (first_row < first_end && second_row < second_end) {
            first_sum = first_sum + term(first_row++, first_reward, values, gamma);
            second_sum = second_sum + term(second_row++, second_reward, values, gamma);
        }
        for (; first_row < first_end; ++first_row) {
            first_sum = first_sum + term(first_row, first_reward, values, gamma);
        }
        for (; second_row < second_end; ++second_row) {
            second_sum = second_sum + term(second_row, second_reward, values, gamma);
        }
        return {first_sum, second_sum};
    }

    // Writes the value of every action to action_values[action], group after group.
    // Lengths up to 8 are known to the compiler, so that it unrolls their loops.
    void all_action_values(const double* values, double gamma, double* action_values) const
        requires(loop == ActionLoop::by_length)
    {
        for (const LengthGroup& group : groups_) {
            switch (group.length) {
                case 1: sum_group<1>(group, values, gamma, action_values); break;
                case 2: sum_group<2>(group, values, gamma, action_values); break;
                case 3: sum_group<3>(group, values, gamma, action_values); break;
                case 4: sum_group<4>(group, values, gamma, action_values); break;
                case 5: sum_group<5>(group, values, gamma, action_values); break;
                case 6: sum_group<6>(group, values, gamma, action_values); break;
                case 7: sum_group<7>(group, values, gamma, action_values); break;
                case 8: sum_group<8>(group, values, gamma, action_values); break;
                case long_action_rows:
                    for (std::int32_t slot = group.first_slot; slot < group.end_slot; ++slot) {
                        const Action action = by_length_order_[slot];
                        action_values[action] = action_value(action, values, gamma);
                    }
                    break;
                default: sum_group<0>(group, values, gamma, action_values); break;
            }
        }
    }

private:
    // The actions of a group of known length, or with known_length 0 of the group's.
    template <std::int32_t known_length>
    void sum_group(const LengthGroup& group, const double* values, double gamma,
                   double* action_values) const {
        const std::int32_t length = known_length > 0 ? known_length : group.length;
        std::int32_t row = group.first_row;
        for (std::int32_t slot = group.first_slot; slot < group.end_slot; ++slot) {
            const Action action = by_length_order_[slot];
            const double reward = action_reward(action);
            double sum = 0.0;
            for (std::int32_t step = 0; step < length; ++step) {
                sum = sum + term(row + step, reward, values, gamma);
            }
            action_values[action] = sum;
            row += length;
        }
    }

    double action_reward(Action action) const {
        if constexpr (format == RowFormat::reward_per_action) {
            return rewards_[action];
        } else {
            (void)action;
            return 0.0;
        }
    }

    // (gamma * V[next] + reward) * probability, in this order.
    double term(std::int32_t row, double action_reward, const double* values,
                double gamma) const {
        const std::uint32_t word = words_[row];
        if constexpr (format == RowFormat::coded) {
            const ProbabilityReward& pair = pairs_[word >> next_bits_];
            return (gamma * values[word & next_mask_] + pair.reward) * pair.probability;
        } else if constexpr (format == RowFormat::reward_per_action) {
            return (gamma * values[word] + action_reward) * numbers_[row];
        } else {
            const std::size_t pair = 2 * static_cast<std::size_t>(row);
            return (gamma * values[word] + numbers_[pair + 1]) * numbers_[pair];
        }
    }

    const std::int32_t* first_action_;
    const RowRange* action_rows_;
    std::int32_t row_length_;
    std::span<const LengthGroup> groups_;
    const std::int32_t* by_length_order_;
    const std::int32_t* labels_;
    const std::uint32_t* words_;
    const double* numbers_;
    const ProbabilityReward* pairs_;
    const double* rewards_;
    int next_bits_;
    std::uint32_t next_mask_;
    Action no_action_;
};

}  // namespace zelvane
