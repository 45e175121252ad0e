// What a long run of the core shows of itself while it runs: a watch sees each sweep of
// a planner, with its count and change, and every so many steps of a learner, and may
// throw to end the run, which then leaves nothing of its own behind. The module's calls
// run unwatched.
#pragma once

#include <cstdint>

namespace zelvane {

class RunWatch {
public:
    virtual void after_sweep(std::int32_t sweeps, double change) = 0;
    virtual void after_steps(std::int64_t steps) = 0;

protected:
    ~RunWatch() = default;
};

// The watch of the module's calls, which looks at nothing.
class Unwatched final : public RunWatch {
public:
    void after_sweep(std::int32_t, double) override {}
    void after_steps(std::int64_t) override {}
};

inline RunWatch& unwatched() {
    static Unwatched watch;
    return watch;
}

}  // namespace zelvane
