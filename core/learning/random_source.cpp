/*
 * Builds the one message with which sample_transition refuses a range; it shows the range, the
 * rows and the columns together, since each of them can cause the refusal.
 */
#include "learning/random_source.h"

#include <format>
#include <stdexcept>
#include <string>

namespace zelvane {

void throw_not_a_sampled_range(RowRange range, const TransitionTable& table,
                               std::string_view context) {
    std::string message = std::format(
        "the sampled range ({}, {}) must hold at least one of the {} rows of a table with at "
        "least 5 columns (it has {})",
        range.first, range.second, table.rows, table.columns);
    // NoContext gives an empty context, which must not leave a leading colon.
    if (!context.empty()) {
        message = std::format("{}: {}", context, message);
    }
    throw std::invalid_argument(message);
}

}  // namespace zelvane
