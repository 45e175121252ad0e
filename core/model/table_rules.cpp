#include "model/table_rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <format>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "model/table_rows.h"

namespace zelvane {
namespace {

constexpr std::size_t rule_count = static_cast<std::size_t>(TableRule::reward_not_finite) + 1;
constexpr double lowest_label = -2147483648.0;
constexpr double highest_label = 2147483647.0;
constexpr double largest_number = std::numeric_limits<double>::max();
constexpr double probability_tolerance = 1e-9;
constexpr double no_number = std::numeric_limits<double>::quiet_NaN();

constexpr std::size_t rank(TableRule rule) {
    return static_cast<std::size_t>(rule);
}

// Every double of magnitude 2^52 or more is whole; one below is whole when it comes
// back from int64 unchanged. NaN and the infinities are not.
bool is_whole(double cell) {
    if (std::abs(cell) < 0x1p52) {
        return cell == static_cast<double>(static_cast<std::int64_t>(cell));
    }
    return std::isfinite(cell);
}

bool is_finite(double cell) {
    return std::abs(cell) <= largest_number;
}

// The pairwise sum of the probabilities of `count` rows from `first`: a plain sum
// below 8 rows, 8 partial sums up to 128, halves (the first a multiple of 8) above.
template <class Rows>
double pairwise_sum(const Rows& rows, std::int64_t first, std::int64_t count) {
    constexpr std::int64_t lanes = 8;
    constexpr std::int64_t block = 128;
    const auto probability = [&](std::int64_t index) {
        return rows.cell(rows.row(index), probability_column);
    };
    if (count < lanes) {
        // -0.0 + p is p for every p, so a sum of zeros keeps their sign.
        double sum = -0.0;
        for (std::int64_t i = 0; i < count; ++i) {
            sum += probability(first + i);
        }
        return sum;
    }
    if (count <= block) {
        std::array<double, lanes> partial{};
        for (std::int64_t lane = 0; lane < lanes; ++lane) {
            partial[static_cast<std::size_t>(lane)] = probability(first + lane);
        }
        std::int64_t i = lanes;
        for (; i < count - count % lanes; i += lanes) {
            for (std::int64_t lane = 0; lane < lanes; ++lane) {
                partial[static_cast<std::size_t>(lane)] += probability(first + i + lane);
            }
        }
        double sum = ((partial[0] + partial[1]) + (partial[2] + partial[3])) +
                     ((partial[4] + partial[5]) + (partial[6] + partial[7]));
        for (; i < count; ++i) {
            sum += probability(first + i);
        }
        return sum;
    }
    std::int64_t half = count / 2;
    half -= half % lanes;
    return pairwise_sum(rows, first, half) + pairwise_sum(rows, first + half, count - half);
}

// An action's sum: its first probability plus the pairwise sum of the others.
template <class Rows>
double action_sum(const Rows& rows, std::int64_t first, std::int64_t end) {
    const double head = rows.cell(rows.row(first), probability_column);
    return end - first == 1 ? head : head + pairwise_sum(rows, first + 1, end - first - 1);
}

// The smallest first row of a run that repeats the label of an earlier run of its
// state, or -1. Runs are (label, first row), in row order.
std::int64_t repeated_label(std::vector<std::pair<std::int32_t, std::int64_t>>& runs) {
    constexpr std::size_t few = 16;
    if (runs.size() <= few) {
        for (std::size_t i = 1; i < runs.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (runs[j].first == runs[i].first) {
                    return runs[i].second;
                }
            }
        }
        return -1;
    }
    std::sort(runs.begin(), runs.end());
    std::int64_t found = -1;
    for (std::size_t i = 1; i < runs.size(); ++i) {
        if (runs[i].first == runs[i - 1].first && (found < 0 || runs[i].second < found)) {
            found = runs[i].second;
        }
    }
    return found;
}

std::int64_t column_of(TableRule rule) {
    switch (rule) {
        case TableRule::label_not_whole:
        case TableRule::label_beyond_32_bits:
        case TableRule::action_split:
            return label_column;
        case TableRule::next_state_not_whole:
        case TableRule::next_state_negative:
        case TableRule::next_state_without_rows:
            return next_state_column;
        case TableRule::probability_not_valid:
        case TableRule::probability_sum:
            return probability_column;
        case TableRule::reward_not_finite:
            return reward_column;
        default:
            return state_column;
    }
}

// One pass over the rows, keeping the highest-ranked rule broken so far and the first
// row breaking it. Rows come in order, so the first row found breaking a rule is its
// first; a rule ranked below the one kept could never be reported, so it is no longer
// followed (its sums and labels are not even gathered). The rules that compare with
// the table's n wait for the end of the pass.
class RuleScan {
public:
    template <class Rows>
    void scan(const Rows& rows, std::int64_t n_rows) {
        typename Rows::Row row = rows.row(0);
        double state = rows.cell(row, state_column);
        double label = rows.cell(row, label_column);
        check_cells(rows, row, 0, state, label);
        if (state != 0.0) {
            broken(TableRule::first_state_not_zero, 0);
        }
        std::int64_t action_first = 0;
        begin_action(label, 0);
        for (std::int64_t index = 1; index < n_rows; ++index) {
            row = rows.next(row);
            const double row_state = rows.cell(row, state_column);
            const double row_label = rows.cell(row, label_column);
            check_cells(rows, row, index, row_state, row_label);
            const double step = row_state - state;
            const bool new_state = step != 0.0;
            if (new_state || row_label != label) {
                end_action(rows, action_first, index);
                if (new_state) {
                    if (step != 1.0) {
                        broken(TableRule::state_step, index);
                    }
                    end_state();
                }
                begin_action(row_label, index);
                action_first = index;
            }
            state = row_state;
            label = row_label;
        }
        end_action(rows, action_first, n_rows);
        end_state();
        last_state_ = state;
    }

    template <class Rows>
    TableRulesCheck first_fault(const TransitionTable& table, const Rows& rows,
                                std::int64_t n_states) const {
        if (top_ <= rank(TableRule::state_step)) {
            return {0, fault_at(table, static_cast<TableRule>(top_), top_row_)};
        }
        // The states are then runs 0, 1, ..., and the last fewer than the rows.
        const std::int64_t table_states = static_cast<std::int64_t>(last_state_) + 1;
        if (n_states >= 0 && n_states < table_states) {
            return {table_states, rowless(TableRule::n_states_below_table)};
        }
        if (n_states > table_states) {
            return {table_states, rowless(TableRule::n_states_beyond_table)};
        }
        if (top_ == rank(TableRule::next_state_negative)) {
            return {table_states, fault_at(table, TableRule::next_state_negative, top_row_)};
        }
        if (largest_next_state_ >= static_cast<double>(table_states)) {
            const std::int64_t row =
                first_row_from(rows, table.rows, static_cast<double>(table_states));
            return {table_states, fault_at(table, TableRule::next_state_without_rows, row)};
        }
        if (top_ < rule_count) {
            return {table_states, fault_at(table, static_cast<TableRule>(top_), top_row_)};
        }
        return {table_states, std::nullopt};
    }

private:
    bool followed(TableRule rule) const { return rank(rule) < top_; }

    void broken(TableRule rule, std::int64_t row) {
        if (followed(rule)) {
            top_ = rank(rule);
            top_row_ = row;
        }
    }

    template <class Rows>
    void check_cells(const Rows& rows, typename Rows::Row row, std::int64_t index, double state,
                     double label) {
        const double next_state = rows.cell(row, next_state_column);
        const double probability = rows.cell(row, probability_column);
        const double reward = rows.cell(row, reward_column);
        largest_next_state_ = std::max(largest_next_state_, next_state);
        const bool state_whole = is_whole(state);
        const bool label_whole = is_whole(label);
        const bool next_state_whole = is_whole(next_state);
        const bool label_fits = !(label < lowest_label || label > highest_label);
        const bool probability_valid = probability >= 0.0 && is_finite(probability);
        if (state_whole && label_whole && next_state_whole && label_fits && next_state >= 0.0 &&
            probability_valid && is_finite(reward)) [[likely]] {
            return;
        }
        const std::pair<bool, TableRule> rules[] = {
            {state_whole, TableRule::state_not_whole},
            {label_whole, TableRule::label_not_whole},
            {next_state_whole, TableRule::next_state_not_whole},
            {label_fits, TableRule::label_beyond_32_bits},
            {!(next_state < 0.0), TableRule::next_state_negative},
            {probability_valid, TableRule::probability_not_valid},
            {is_finite(reward), TableRule::reward_not_finite}};
        for (const auto& [kept, rule] : rules) {
            if (!kept) {
                broken(rule, index);
            }
        }
    }

    // Labels are gathered only while action_split is followed: no label so far
    // breaks a rule ranked above it, so each is a whole number that fits 32 bits.
    void begin_action(double label, std::int64_t row) {
        if (followed(TableRule::action_split)) {
            state_actions_.emplace_back(static_cast<std::int32_t>(label), row);
        }
    }

    void end_state() {
        if (followed(TableRule::action_split)) {
            const std::int64_t row = repeated_label(state_actions_);
            if (row >= 0) {
                broken(TableRule::action_split, row);
            }
        }
        state_actions_.clear();
    }

    template <class Rows>
    void end_action(const Rows& rows, std::int64_t first, std::int64_t end) {
        if (!followed(TableRule::probability_sum)) {
            return;
        }
        const double sum = action_sum(rows, first, end);
        if (std::abs(sum - 1.0) > probability_tolerance) {
            broken(TableRule::probability_sum, first);
            off_sum_ = sum;
            off_end_ = end;
        }
    }

    template <class Rows>
    static std::int64_t first_row_from(const Rows& rows, std::int64_t n_rows, double limit) {
        typename Rows::Row row = rows.row(0);
        for (std::int64_t index = 0; index < n_rows; ++index, row = rows.next(row)) {
            if (rows.cell(row, next_state_column) >= limit) {
                return index;
            }
        }
        return -1;
    }

    TableFault fault_at(const TransitionTable& table, TableRule rule, std::int64_t row) const {
        const bool sum = rule == TableRule::probability_sum;
        return {rule,
                row,
                sum ? off_end_ : row + 1,
                sum ? off_sum_ : table(row, column_of(rule)),
                table(row, state_column),
                table(row, label_column),
                row > 0 ? table(row - 1, state_column) : no_number};
    }

    static TableFault rowless(TableRule rule) {
        return {rule, -1, -1, no_number, no_number, no_number, no_number};
    }

    std::size_t top_ = rule_count;  // the rank of the highest-ranked rule broken so far
    std::int64_t top_row_ = -1;
    double off_sum_ = no_number;  // the sum of the first action found off, and its end
    std::int64_t off_end_ = -1;
    double largest_next_state_ = -std::numeric_limits<double>::infinity();
    double last_state_ = 0.0;
    std::vector<std::pair<std::int32_t, std::int64_t>> state_actions_;  // label, first row
};

}  // namespace

TableRulesCheck check_table_rules(const TransitionTable& table, std::int64_t n_states) {
    if (table.rows == 0) {
        throw std::invalid_argument("table has no rows: a model has one at least");
    }
    if (table.columns < model_columns) {
        throw std::invalid_argument(
            std::format("table has {} columns: a model has {} (state, action, next state, "
                        "probability, reward)",
                        table.columns, model_columns));
    }
    return read_rows(table, [&](const auto& rows) {
        RuleScan scan;
        scan.scan(rows, table.rows);
        return scan.first_fault(table, rows, n_states);
    });
}

}  // namespace zelvane
