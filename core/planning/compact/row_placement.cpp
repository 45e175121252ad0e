/*
 * Turns row counts into one half-open row range per action, and later merges equal ranges. The
 * place_ functions look at counts alone, so they can run before any row is written, while
 * share_repeated_runs reads the stored cells and needs them all in place. The last entry of the
 * counts and of the ranges belongs to an empty action that marks the end of the rows.
 */
#include "planning/compact/row_placement.h"

#include <algorithm>
#include <bit>
#include <cstddef>

namespace zelvane {
namespace {

std::int32_t row_count(RowRange range) {
    return range.second - range.first;
}

// Each action's rows from the start of its place on, in index order; an action of
// count rows takes a place of place_rows(count) rows.
template <class PlaceRows>
std::vector<RowRange> place_in_turn(std::span<const std::int32_t> row_counts,
                                    PlaceRows place_rows) {
    std::vector<RowRange> action_rows;
    action_rows.reserve(row_counts.size());
    std::int32_t place = 0;
    for (const std::int32_t count : row_counts) {
        // The range ends after the action's own rows, not at the end of its place. Counts 2, 1, 0
        // padded to 3 give {0, 2}, {3, 4}, {6, 6}.
        action_rows.push_back({place, place + count});
        place += place_rows(count);
    }
    return action_rows;
}

}  // namespace

std::vector<RowRange> place_in_index_order(std::span<const std::int32_t> row_counts) {
    return place_in_turn(row_counts, [](std::int32_t count) { return count; });
}

// row_length must be no less than any count, or neighbouring ranges would overlap.
std::vector<RowRange> place_padded(std::span<const std::int32_t> row_counts,
                                   std::int32_t row_length) {
    return place_in_turn(row_counts, [row_length](std::int32_t) { return row_length; });
}

std::vector<RowRange> place_by_length(std::span<const std::int32_t> row_counts,
                                      std::vector<LengthGroup>& groups,
                                      std::vector<std::int32_t>& by_length_order) {
    const std::size_t actions = row_counts.size() - 1;
    const auto group_of = [](std::int32_t count) {
        // Actions of long_action_rows rows or more share the last group, whatever their exact
        // counts.
        return static_cast<std::size_t>(std::min(count, long_action_rows));
    };
    // Totals are kept one index above their group, so that the running sums below leave each
    // group's start at its own index.
    std::vector<std::int32_t> slots(static_cast<std::size_t>(long_action_rows) + 2, 0);
    std::vector<std::int64_t> rows(slots.size(), 0);
    for (std::size_t action = 0; action < actions; ++action) {
        ++slots[group_of(row_counts[action]) + 1];
        rows[group_of(row_counts[action]) + 1] += row_counts[action];
    }
    for (std::size_t group = 0; group + 1 < slots.size(); ++group) {
        // At this point slots[group] is already a start and slots[group + 1] still a count, so the
        // group must be recorded before the sums. Counts 2, 1, 2 and the empty last give group 1
        // slots 0 to 1 from row 0, and group 2 slots 1 to 3 from row 1.
        if (slots[group + 1] > 0) {
            groups.push_back({static_cast<std::int32_t>(group), slots[group],
                              slots[group] + slots[group + 1],
                              static_cast<std::int32_t>(rows[group])});
        }
        slots[group + 1] += slots[group];
        rows[group + 1] += rows[group];
    }
    std::vector<RowRange> action_rows(row_counts.size());
    by_length_order.resize(actions);
    // The starts now serve as cursors. Going in index order keeps the actions of a group
    // ascending: the counts 2, 1, 2 give the order 1, 0, 2 and the ranges {1, 3}, {0, 1}, {3, 5}.
    for (std::size_t action = 0; action < actions; ++action) {
        const std::int32_t count = row_counts[action];
        const std::size_t group = group_of(count);
        by_length_order[static_cast<std::size_t>(slots[group]++)] =
            static_cast<std::int32_t>(action);
        const auto first = static_cast<std::int32_t>(rows[group]);
        action_rows[action] = {first, first + count};
        rows[group] += count;
    }
    // No group uses the last index as its cursor, so it still holds the total of all rows.
    const auto end = static_cast<std::int32_t>(rows.back());
    action_rows.back() = {end, end};
    return action_rows;
}

// A kept run only moves down, past the runs already kept, so the rows of later actions
// stay where they are until their turn. Runs are found by the hash of their cells in
// an open-addressing table of kept actions, and compared cell by cell before they are
// shared.
void share_repeated_runs(RowStore& rows, std::vector<RowRange>& action_rows) {
    const std::size_t actions = action_rows.size() - 1;
    // More than twice as many slots as actions, so a probe always reaches an empty one: 3 actions
    // get 8 slots.
    const std::size_t mask = std::bit_ceil(2 * actions + 1) - 1;
    std::vector<std::uint32_t> slots(mask + 1, 0);  // a kept action + 1, or 0
    std::vector<std::uint64_t> hashes(actions);
    std::int32_t kept = 0;
    for (std::size_t action = 0; action < actions; ++action) {
        const RowRange run = action_rows[action];
        hashes[action] = rows.hash(run);
        std::size_t slot = static_cast<std::size_t>(hashes[action]) & mask;
        bool shared = false;
        for (; slots[slot] != 0 && !shared; slot = (slot + 1) & mask) {
            const std::size_t other = slots[slot] - 1;
            // The other action's range already points at its kept copy, so the comparison reads
            // rows that no later move overwrites.
            shared = hashes[other] == hashes[action] && rows.same(action_rows[other], run);
            if (shared) {
                action_rows[action] = action_rows[other];
            }
        }
        if (shared) {
            continue;
        }
        // Without a match the probe stopped at an empty slot, which this action takes.
        slots[slot] = static_cast<std::uint32_t>(action + 1);
        rows.move(run, kept);
        action_rows[action] = {kept, kept + row_count(run)};
        kept += row_count(run);
    }
    action_rows.back() = {kept, kept};
}

}  // namespace zelvane
