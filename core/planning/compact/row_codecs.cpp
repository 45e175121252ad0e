/*
 * Keeps rows as plain bits in two buffers, one 32-bit word and numbers_per_row_ doubles for each
 * row. allocate settles that number from the format, and hash, same and move scale their offsets
 * by it, so they need no case per format. share_repeated_runs (row_placement.cpp) uses them in
 * turn: hash finds a candidate, same confirms it, move closes the gap.
 */
#include "planning/compact/row_codecs.h"

#include <bit>
#include <cstring>

namespace zelvane {
namespace {

std::size_t row_count(RowRange run) {
    return static_cast<std::size_t>(run.second - run.first);
}

}  // namespace

std::optional<RowStore> RowStore::allocate(RowFormat format, std::int64_t count,
                                           std::size_t actions, int next_bits,
                                           const std::vector<ProbabilityReward>& pairs) {
    RowStore store;
    const auto stored = static_cast<std::size_t>(count);
    store.numbers_per_row_ = numbers_per_row(format);
    store.words_ = LargeBuffer<std::uint32_t>::allocate(stored);
    store.numbers_ = LargeBuffer<double>::allocate(stored * store.numbers_per_row_);
    // A coded copy has no doubles and a copy of no rows has neither array, so null buffers count
    // as failure only where something was to be stored.
    if (stored > 0 && (!store.words_ || (store.numbers_per_row_ > 0 && !store.numbers_))) {
        return std::nullopt;
    }
    store.stored_ = stored;
    store.next_bits_ = next_bits;
    if (format == RowFormat::coded) {
        // Copied here, so a code given after this call would index past the store's pairs.
        store.pairs_ = pairs;
    } else if (format == RowFormat::reward_per_action) {
        store.action_rewards_.assign(actions, 0.0);
    }
    return store;
}

std::uint64_t RowStore::hash(RowRange run) const {
    std::uint64_t hash = row_count(run);
    const auto mix = [&](std::uint64_t bits) { hash = (hash ^ bits) * 0x9e3779b97f4a7c15u; };
    for (std::size_t row = static_cast<std::size_t>(run.first);
         row < static_cast<std::size_t>(run.second); ++row) {
        mix(words_.data()[row]);
        for (std::size_t number = 0; number < numbers_per_row_; ++number) {
            mix(std::bit_cast<std::uint64_t>(numbers_.data()[numbers_per_row_ * row + number]));
        }
    }
    return hash;
}

// Per-action rewards are not compared: they stay indexed by action, so actions with different
// rewards may share a run.
bool RowStore::same(RowRange kept, RowRange run) const {
    const std::size_t count = row_count(run);
    const std::size_t number_count = count * numbers_per_row_;
    const auto first_number = [&](RowRange of) {
        return numbers_.data() + numbers_per_row_ * static_cast<std::size_t>(of.first);
    };
    // Runs of no rows may lie in a copy of no rows, whose buffers are null.
    return row_count(kept) == count &&
           (count == 0 || std::memcmp(words_.data() + kept.first, words_.data() + run.first,
                                      count * sizeof(std::uint32_t)) == 0) &&
           (number_count == 0 ||
            std::memcmp(first_number(kept), first_number(run), number_count * sizeof(double)) == 0);
}

void RowStore::move(RowRange run, std::int32_t to) {
    const std::size_t count = row_count(run);
    if (run.first == to || count == 0) {
        return;
    }
    // The ranges may overlap: moving rows 5 to 8 down to 3 writes rows 3 to 6.
    std::memmove(words_.data() + to, words_.data() + run.first, count * sizeof(std::uint32_t));
    if (numbers_per_row_ > 0) {
        std::memmove(numbers_.data() + numbers_per_row_ * static_cast<std::size_t>(to),
                     numbers_.data() + numbers_per_row_ * static_cast<std::size_t>(run.first),
                     count * numbers_per_row_ * sizeof(double));
    }
}

}  // namespace zelvane
