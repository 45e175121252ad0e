// How a compact copy holds its rows, one codec per format: what a row keeps, its
// bytes, how the copy writes it, and the term a sweep adds for it. Every format keeps
// the bits of the table's cells, so a term is the one the table's row gives:
// (gamma * V[next] + reward) * probability, in this order.
//   coded: one 32-bit word, the next state in the low next_bits and above them the
//     code of the row's (probability, reward) pair among the model's few distinct
//     pairs (gridworlds and other models built from a handful of numbers);
//   reward_per_action: the word and the probability, the reward kept once per action
//     (models whose rewards are given per state and action);
//   full: the word, the probability and the reward.
// The words and the doubles lie in two arrays, row after row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "model/transition_table.h"
#include "planning/compact/large_buffer.h"
#include "planning/compact/pair_codes.h"

namespace zelvane {

enum class RowFormat { coded, reward_per_action, full };

inline constexpr RowFormat row_formats[] = {RowFormat::coded, RowFormat::reward_per_action,
                                            RowFormat::full};

// What a row of the format keeps beside its word.
constexpr std::size_t numbers_per_row(RowFormat format) {
    switch (format) {
        case RowFormat::coded:
            return 0;
        case RowFormat::reward_per_action:
            return 1;
        case RowFormat::full:
            break;
    }
    return 2;
}

// What a row of the format takes in memory.
constexpr std::size_t row_bytes(RowFormat format) {
    return sizeof(std::uint32_t) + numbers_per_row(format) * sizeof(double);
}

// The rows of a copy and the tables beside them, for its codec's readers and writers,
// and the rows as runs of bytes for the copy's builder, which compares and moves them
// whatever their format.
class RowStore {
public:
    RowStore() = default;

    // Room for count rows of the format, whose words hold next states in their low
    // next_bits, for actions actions (the empty last one included), with the pairs of
    // a coded copy by code; none when the memory cannot be had.
    static std::optional<RowStore> allocate(RowFormat format, std::int64_t count,
                                            std::size_t actions, int next_bits,
                                            const std::vector<ProbabilityReward>& pairs);

    int next_bits() const { return next_bits_; }
    // The memory the rows and their tables take.
    std::size_t bytes() const {
        return stored_ * (sizeof(std::uint32_t) + numbers_per_row_ * sizeof(double)) +
               pairs_.capacity() * sizeof(ProbabilityReward) +
               action_rewards_.capacity() * sizeof(double);
    }
    std::uint32_t* words() { return words_.data(); }
    const std::uint32_t* words() const { return words_.data(); }
    double* numbers() { return numbers_.data(); }
    const double* numbers() const { return numbers_.data(); }
    const ProbabilityReward* pairs() const { return pairs_.data(); }
    double* action_rewards() { return action_rewards_.data(); }
    const double* action_rewards() const { return action_rewards_.data(); }

    // The bits of a run of rows, mixed; equal runs have equal hashes.
    std::uint64_t hash(RowRange run) const;
    // Whether two runs hold the same bits.
    bool same(RowRange kept, RowRange run) const;
    // Moves a run's rows to start at row to, down or in place.
    void move(RowRange run, std::int32_t to);

private:
    LargeBuffer<std::uint32_t> words_;
    LargeBuffer<double> numbers_;
    std::size_t numbers_per_row_ = 0;
    std::size_t stored_ = 0;
    int next_bits_ = 0;
    std::vector<ProbabilityReward> pairs_;  // coded: by code
    std::vector<double> action_rewards_;    // reward_per_action: by action
};

template <RowFormat format>
struct RowCodec;

template <>
struct RowCodec<RowFormat::coded> {
    class Writer {
    public:
        Writer(RowStore& store, PairCodes& codes)
            : words_(store.words()), codes_(codes), next_bits_(store.next_bits()) {}
        void row(std::int64_t row, std::int32_t, std::uint32_t next, double probability,
                 double reward) {
            words_[row] = next | (codes_.code_of(probability, reward) << next_bits_);
        }
        // The padding row's pair (0.0, 0.0) has code 0.
        void padding(std::int64_t row, std::uint32_t next) { words_[row] = next; }

    private:
        std::uint32_t* words_;
        PairCodes& codes_;
        int next_bits_;
    };

    class Reader {
    public:
        explicit Reader(const RowStore& store)
            : words_(store.words()),
              pairs_(store.pairs()),
              next_bits_(store.next_bits()),
              next_mask_((1u << store.next_bits()) - 1) {}
        double action_reward(std::int32_t) const { return 0.0; }
        double term(std::int32_t row, double, const double* values, double gamma) const {
            const std::uint32_t word = words_[row];
            const ProbabilityReward& pair = pairs_[word >> next_bits_];
            return (gamma * values[word & next_mask_] + pair.reward) * pair.probability;
        }

    private:
        const std::uint32_t* words_;
        const ProbabilityReward* pairs_;
        int next_bits_;
        std::uint32_t next_mask_;
    };
};

// The arrays of a reward_per_action copy, writable through a RowStore and read-only
// through a const one.
template <class Store>
struct RewardPerActionArrays {
    explicit RewardPerActionArrays(Store& store)
        : words(store.words()), probabilities(store.numbers()), rewards(store.action_rewards()) {}

    decltype(std::declval<Store&>().words()) words;
    decltype(std::declval<Store&>().numbers()) probabilities;   // by row
    decltype(std::declval<Store&>().action_rewards()) rewards;  // by action
};

template <>
struct RowCodec<RowFormat::reward_per_action> {
    class Writer {
    public:
        Writer(RowStore& store, PairCodes&) : rows_(store) {}
        void row(std::int64_t row, std::int32_t action, std::uint32_t next, double probability,
                 double reward) {
            rows_.words[row] = next;
            rows_.probabilities[row] = probability;
            rows_.rewards[action] = reward;
        }
        // The reward of a padding row is its action's.
        void padding(std::int64_t row, std::uint32_t next) {
            rows_.words[row] = next;
            rows_.probabilities[row] = 0.0;
        }

    private:
        RewardPerActionArrays<RowStore> rows_;
    };

    class Reader {
    public:
        explicit Reader(const RowStore& store) : rows_(store) {}
        double action_reward(std::int32_t action) const { return rows_.rewards[action]; }
        double term(std::int32_t row, double action_reward, const double* values,
                    double gamma) const {
            return (gamma * values[rows_.words[row]] + action_reward) * rows_.probabilities[row];
        }

    private:
        RewardPerActionArrays<const RowStore> rows_;
    };
};

template <>
struct RowCodec<RowFormat::full> {
    class Writer {
    public:
        Writer(RowStore& store, PairCodes&) : words_(store.words()), numbers_(store.numbers()) {}
        void row(std::int64_t row, std::int32_t, std::uint32_t next, double probability,
                 double reward) {
            words_[row] = next;
            numbers_[2 * row] = probability;
            numbers_[2 * row + 1] = reward;
        }
        void padding(std::int64_t row, std::uint32_t next) { this->row(row, 0, next, 0.0, 0.0); }

    private:
        std::uint32_t* words_;
        double* numbers_;
    };

    class Reader {
    public:
        explicit Reader(const RowStore& store) : words_(store.words()), numbers_(store.numbers()) {}
        double action_reward(std::int32_t) const { return 0.0; }
        double term(std::int32_t row, double, const double* values, double gamma) const {
            const std::size_t pair = 2 * static_cast<std::size_t>(row);
            return (gamma * values[words_[row]] + numbers_[pair + 1]) * numbers_[pair];
        }

    private:
        const std::uint32_t* words_;
        const double* numbers_;
    };
};

// Calls f.template operator()<format>(), with the format known to the compiler.
template <class F>
decltype(auto) with_row_format(RowFormat format, F&& f) {
    switch (format) {
        case RowFormat::coded:
            return f.template operator()<RowFormat::coded>();
        case RowFormat::reward_per_action:
            return f.template operator()<RowFormat::reward_per_action>();
        case RowFormat::full:
            break;
    }
    return f.template operator()<RowFormat::full>();
}

}  // namespace zelvane
