/*
 * Sums the work of the states into a running total, then cuts the states into consecutive parts by
 * binary search in it. The search relies on the total never decreasing.
 */
#include "planning/state_parts.h"

#include <algorithm>

namespace zelvane {

std::vector<std::int64_t> cumulative_work(const TransitionIndex& index, std::int32_t n_states) {
    const auto states = static_cast<std::size_t>(std::max(n_states, 0));
    std::vector<std::int64_t> cumulative(states + 1, 0);
    for (std::size_t state = 0; state < states; ++state) {
        std::int64_t work = static_cast<std::int64_t>(index[state].size());
        for (const auto [first, end] : index[state]) {
            // A reversed range counts as empty instead of lowering the total. Ranges (0, 3) and
            // (3, 3) cost 2 + 3 = 5.
            work += std::max<std::int64_t>(0, std::int64_t{end} - first);
        }
        cumulative[state + 1] = cumulative[state] + work;
    }
    return cumulative;
}

std::vector<StateRange> split_states(std::span<const std::int64_t> cumulative_work,
                                     std::size_t parts, std::int64_t min_work) {
    const std::size_t states = cumulative_work.size() - 1;
    const std::int64_t total = cumulative_work.back();
    const auto worth = static_cast<std::size_t>(
        std::max<std::int64_t>(1, total / std::max<std::int64_t>(min_work, 1)));
    // Work of 100000 at a minimum of 32768 allows 3 parts. The inner max keeps the upper bound at
    // 1 or more when there are no states, as clamp requires.
    parts = std::clamp<std::size_t>(parts, 1, std::min(worth, std::max<std::size_t>(states, 1)));
    std::vector<StateRange> split;
    split.reserve(parts);
    std::size_t first = 0;
    for (std::size_t part = 1; part < parts; ++part) {
        // The part ends at the first state by which its share of the work is done.
        const std::int64_t share =
            total / static_cast<std::int64_t>(parts) * static_cast<std::int64_t>(part) +
            total % static_cast<std::int64_t>(parts) * static_cast<std::int64_t>(part) /
                static_cast<std::int64_t>(parts);
        const auto end = static_cast<std::size_t>(
            std::lower_bound(cumulative_work.begin() + static_cast<std::ptrdiff_t>(first) + 1,
                             cumulative_work.end(), share) -
            cumulative_work.begin());
        // One heavy state can meet several shares: with totals 0, 1, 2, 100 and 3 parts, the first
        // part takes all 3 states, the next search returns 4, and the cut back to 3 leaves empty
        // parts.
        const std::size_t bounded = std::min(end, states);
        split.push_back({first, bounded});
        first = bounded;
    }
    split.push_back({first, states});
    return split;
}

}  // namespace zelvane
