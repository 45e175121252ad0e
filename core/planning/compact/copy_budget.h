// The most memory a planner's compact copy may take: never more than max_copy_bytes,
// and never more than half the table's own bytes, so that a copy never costs more
// memory than the table it stands in for.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "model/transition_table.h"
#include "planning/compact/row_codecs.h"

namespace zelvane {

// The most that the rows of one copy may take, whatever the table's size.
inline constexpr std::size_t max_copy_bytes = std::size_t{1} << 30;

class CopyBudget {
public:
    explicit CopyBudget(const TransitionTable& table)
        : bytes_(std::min<std::int64_t>(static_cast<std::int64_t>(max_copy_bytes),
                                        table.rows * table.columns * cell_bytes / 2)) {}

    // Whether count rows of the format fit.
    bool fits(std::int64_t count, RowFormat format) const {
        return count <= bytes_ / static_cast<std::int64_t>(row_bytes(format));
    }

private:
    static constexpr auto cell_bytes = static_cast<std::int64_t>(sizeof(double));
    std::int64_t bytes_;
};

}  // namespace zelvane
