#include "model/model_checks.h"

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

void throw_not_a_state(std::int64_t row, double cell, std::size_t limit, std::string_view context) {
    throw_in_context(context, std::format("transition_matrix[{}, 2] = {} is not a state in [0, {})",
                                          row, cell, limit));
}

void check_index_covers(const TransitionIndex& index, std::int32_t n_states) {
    if (index.size() < static_cast<std::size_t>(n_states)) {
        throw std::invalid_argument(std::format(
            "transition_index has {} entries, fewer than n_states = {}", index.size(), n_states));
    }
}

void throw_not_a_label(std::int64_t row, double cell, std::string_view context) {
    throw_in_context(
        context, std::format("transition_matrix[{}, 1] = {} is not an action label ({})", row, cell,
                             int32_cell_rule));
}

}  // namespace zelvane
