// A team of threads that runs the parts of one job at a time: part 0 on the calling
// thread, the others on threads of the team's own, which sleep between jobs. A job
// returns once every part has returned, and everything a part wrote is then seen by
// the caller. One job runs at a time: a team is not to be shared by callers that may
// run jobs at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace zelvane {

class ThreadTeam {
public:
    // A team of `threads` threads in all, the caller's among them; at least 1.
    explicit ThreadTeam(std::size_t threads);
    ~ThreadTeam();
    ThreadTeam(const ThreadTeam&) = delete;
    ThreadTeam& operator=(const ThreadTeam&) = delete;

    std::size_t size() const { return workers_.size() + 1; }

    // Calls part(i) for every i in [0, parts), parts <= size(); part must not throw.
    template <class Part>
    void run(std::size_t parts, Part& part) {
        if (parts <= 1 || workers_.empty()) {
            for (std::size_t i = 0; i < parts; ++i) {
                part(i);
            }
            return;
        }
        run_job({[](void* context, std::size_t i) { (*static_cast<Part*>(context))(i); },
                 static_cast<void*>(&part), parts});
    }

private:
    struct Job {
        void (*call)(void* context, std::size_t part);
        void* context;
        std::size_t parts;
    };

    void run_job(const Job& job);
    void work(std::size_t part);

    std::vector<std::thread> workers_;
    Job job_{};
    // Each job adds 1; the workers wait for it to change, and every worker counts
    // itself out of `pending` when it is done with a job, its part or none.
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<std::size_t> pending_{0};
    std::atomic<bool> stopping_{false};
};

}  // namespace zelvane
