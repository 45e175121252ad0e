// The parts into which a Jacobi sweep splits the states for a team of threads: runs
// of consecutive states with about as many rows each. Each state of a Jacobi sweep
// reads only the values of the sweep before, so the parts can be swept at the same
// time, in any order, and give the bits of one sweep in state order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "model/transition_table.h"
#include "parallel/thread_team.h"

namespace zelvane {

struct StateRange {
    std::size_t first;
    std::size_t end;
};

// What sweeping each state costs, summed from the first state on: entry s is the cost
// of states [0, s). A state costs its rows and one for each action, which costs a sum
// and a comparison even when it is empty.
std::vector<std::int64_t> cumulative_work(const TransitionIndex& index, std::int32_t n_states);

// A part of less work takes less time to sweep than it takes to wake a thread for it
// and wait for it.
inline constexpr std::int64_t min_work_per_part = std::int64_t{1} << 15;

// At most `parts` runs of consecutive states that cover them all, in order, with about
// as much work each, and fewer parts where a part would hold less than min_work.
std::vector<StateRange> split_states(std::span<const std::int64_t> cumulative_work,
                                     std::size_t parts, std::int64_t min_work = min_work_per_part);

// The parts of a sweep and the team that sweeps them.
class SweepParts {
public:
    // One part of `states` states, for the calling thread alone.
    explicit SweepParts(std::size_t states) : parts_{{0, states}} {}
    // parts.size() <= team.size().
    SweepParts(std::vector<StateRange> parts, ThreadTeam& team)
        : parts_(std::move(parts)), team_(&team) {}

    std::size_t count() const { return parts_.size(); }

    // Calls sweep(i, range) for every part, at once where there is a team; sweep must
    // not throw.
    template <class Sweep>
    void run(Sweep&& sweep) const {
        auto part = [&](std::size_t i) { sweep(i, parts_[i]); };
        if (team_ != nullptr) {
            team_->run(parts_.size(), part);
        } else {
            for (std::size_t i = 0; i < parts_.size(); ++i) {
                part(i);
            }
        }
    }

private:
    std::vector<StateRange> parts_;
    ThreadTeam* team_ = nullptr;
};

}  // namespace zelvane
