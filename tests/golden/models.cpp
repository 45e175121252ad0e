/*
 * Hands out a model's flat cells as a table view and builds the index from it; the view points
 * into the vector, so adding a row can leave an earlier view dangling.
 */
#include "models.h"

#include <limits>

namespace zelvane::golden {

TransitionTable Model::table() const {
    const auto row_bytes = static_cast<std::int64_t>(sizeof(double)) * columns;
    return {reinterpret_cast<const std::byte*>(cells.data()),
            static_cast<std::int64_t>(cells.size()) / columns, columns, row_bytes, sizeof(double)};
}

void Model::add_row(double state, double label, double next_state, double probability,
                    double reward) {
    cells.insert(cells.end(), {state, label, next_state, probability, reward});
    // Adds nothing at the default width.
    cells.insert(cells.end(), static_cast<std::size_t>(columns - model_columns),
                 std::numeric_limits<double>::quiet_NaN());
}

void Model::finish() {
    index = build_transition_index(table());
}

}  // namespace zelvane::golden
