#include "planning/state_parts.h"

#include <algorithm>

namespace zelvane {
namespace {

// A part of fewer rows takes less time to sweep than it takes to wake a thread for it
// and wait for it.
constexpr std::int64_t min_rows_per_part = std::int64_t{1} << 15;

// What a state costs a sweep: its rows, and one for each action, which costs a sum
// and a comparison even when it is empty.
std::int64_t work_of(const std::vector<RowRange>& ranges) {
    std::int64_t work = static_cast<std::int64_t>(ranges.size());
    for (const auto [first, end] : ranges) {
        work += std::max<std::int64_t>(0, std::int64_t{end} - first);
    }
    return work;
}

}  // namespace

std::vector<StateRange> split_states(const TransitionIndex& index, std::int32_t n_states,
                                     std::size_t parts) {
    const auto states = static_cast<std::size_t>(std::max(n_states, 0));
    std::int64_t total = 0;
    for (std::size_t state = 0; state < states; ++state) {
        total += work_of(index[state]);
    }
    const auto most_parts = static_cast<std::size_t>(std::max<std::int64_t>(1, total / min_rows_per_part));
    parts = std::clamp<std::size_t>(parts, 1, std::min(most_parts, std::max<std::size_t>(states, 1)));
    std::vector<StateRange> split;
    split.reserve(parts);
    std::size_t first = 0;
    std::int64_t done = 0;
    for (std::size_t state = 0; state < states && split.size() + 1 < parts; ++state) {
        done += work_of(index[state]);
        // The part ends once it holds its share of the work done so far.
        const auto share = static_cast<double>(total) * static_cast<double>(split.size() + 1) /
                           static_cast<double>(parts);
        if (static_cast<double>(done) >= share) {
            split.push_back({first, state + 1});
            first = state + 1;
        }
    }
    split.push_back({first, states});
    return split;
}

}  // namespace zelvane
