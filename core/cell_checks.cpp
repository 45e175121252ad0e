/*
 * Words and throws the std::invalid_argument for a table cell that fails its check; both public
 * functions format their message and leave the optional context prefix to one shared helper.
 */
#include "cell_checks.h"

#include <format>
#include <stdexcept>
#include <string>

namespace zelvane {
namespace {

[[noreturn]] void throw_in_context(std::string_view context, const std::string& message) {
    if (context.empty()) {
        throw std::invalid_argument(message);
    }
    throw std::invalid_argument(std::format("{}: {}", context, message));
}

}  // namespace

void throw_not_a_state(std::int64_t row, double cell, std::size_t limit,
                       std::string_view context) {
    // The limit is exclusive: row 7 with cell 5.0 and limit 5 gives "transition_matrix[7, 2] = 5
    // is not a state in [0, 5)".
    throw_in_context(context, std::format("transition_matrix[{}, 2] = {} is not a state in [0, {})",
                                          row, cell, limit));
}

void throw_not_a_label(std::int64_t row, double cell, std::string_view context) {
    throw_in_context(context,
                     std::format("transition_matrix[{}, 1] = {} is not an action label ({})", row,
                                 cell, int32_cell_rule));
}

}  // namespace zelvane
