/*
 * Cuts the rows into states and actions in one forward walk, comparing truncated cells of
 * neighbouring rows, so 0.2 and 0.7 fall in one run. Each cell compared goes through one helper
 * that checks its column and range before converting it, and a bad one ends the build with an
 * exception. Cells that no comparison needs are neither read nor checked.
 */
#include "model/transition_table.h"

#include <format>
#include <limits>
#include <stdexcept>

#include "model/model_checks.h"

namespace zelvane {
namespace {

std::int32_t read_grouping_cell(const TransitionTable& table, std::int64_t row,
                                std::int64_t column) {
    if (column >= table.columns) {
        throw std::invalid_argument(
            std::format("transition_matrix has {} column(s); grouping row {} needs column {}",
                        table.columns, row, column));
    }
    const double cell = table(row, column);
    if (!fits_int32(cell)) {
        throw std::invalid_argument(
            std::format("transition_matrix[{}, {}] = {}: the {} must be {}", row, column, cell,
                        column == state_column ? "state" : "action label", int32_cell_rule));
    }
    return truncate_to_int32(cell);
}

}  // namespace

TransitionIndex build_transition_index(const TransitionTable& table) {
    // A broadcast view can claim more rows than memory holds; row numbers are int32.
    if (table.rows > std::numeric_limits<std::int32_t>::max()) {
        throw std::invalid_argument(
            std::format("transition_matrix has {} rows; row numbers must fit 32 bits", table.rows));
    }
    TransitionIndex index;
    std::vector<RowRange> ranges;
    const auto rows = static_cast<std::int32_t>(table.rows);
    std::int32_t start = 0;
    // With no row or just one there is nothing to compare, so the closing range below is the whole
    // index.
    if (rows > 1) {
        std::int32_t previous_state = read_grouping_cell(table, 0, state_column);
        std::int32_t previous_action = 0;
        bool previous_action_read = false;
        for (std::int32_t row = 1; row < rows; ++row) {
            const std::int32_t state = read_grouping_cell(table, row, state_column);
            if (state != previous_state) {
                ranges.emplace_back(start, row);
                index.push_back(std::move(ranges));
                // A moved-from vector has unspecified contents; clearing it makes the next state
                // start with no ranges.
                ranges.clear();
                start = row;
                previous_state = state;
                // The label held belongs to the state just closed. A state of one row never has
                // its label read.
                previous_action_read = false;
                continue;
            }
            // The action of the row before is read only when it is compared.
            if (!previous_action_read) {
                previous_action = read_grouping_cell(table, row - 1, label_column);
            }
            const std::int32_t action = read_grouping_cell(table, row, label_column);
            if (action != previous_action) {
                ranges.emplace_back(start, row);
                start = row;
            }
            previous_action = action;
            previous_action_read = true;
        }
    }
    // The last run has no later row to close it. States 0, 0, 0, 1 with labels 5, 5, 7, 5 give (0,
    // 2), (2, 3) and then (3, 4).
    ranges.emplace_back(start, rows);
    index.push_back(std::move(ranges));
    return index;
}

}  // namespace zelvane
