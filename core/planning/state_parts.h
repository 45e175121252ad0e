// The parts into which a Jacobi sweep splits the states for a team of threads: runs
// of consecutive states with about as many rows each. Each state of a Jacobi sweep
// reads only the values of the sweep before, so the parts can be swept at the same
// time, in any order, and give the bits of one sweep in state order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "model/transition_table.h"
#include "parallel/thread_team.h"

namespace zelvane {

struct StateRange {
    std::size_t first;
    std::size_t end;
};

// At most `parts` runs that cover the first n_states states of the index in order,
// with about as many rows each, and fewer parts where a part would hold too few rows
// to be worth a thread.
std::vector<StateRange> split_states(const TransitionIndex& index, std::int32_t n_states,
                                     std::size_t parts);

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
