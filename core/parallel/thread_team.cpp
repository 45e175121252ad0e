#include "parallel/thread_team.h"

namespace zelvane {
namespace {

// A worker woken for a job, or a caller waiting for one to end, first checks this
// many times before it sleeps: on a team whose parts take about as long as each
// other, the wait is often shorter than a sleep and a wake-up.
constexpr int spins_before_sleep = 1 << 12;

template <class T, class Done>
void wait_until(const std::atomic<T>& value, Done done) {
    for (int spin = 0; spin < spins_before_sleep; ++spin) {
        if (done(value.load(std::memory_order_acquire))) {
            return;
        }
    }
    for (T now = value.load(std::memory_order_acquire); !done(now);
         now = value.load(std::memory_order_acquire)) {
        value.wait(now, std::memory_order_acquire);
    }
}

}  // namespace

ThreadTeam::ThreadTeam(std::size_t threads) {
    workers_.reserve(threads > 1 ? threads - 1 : 0);
    for (std::size_t part = 1; part < threads; ++part) {
        workers_.emplace_back([this, part] { work(part); });
    }
}

ThreadTeam::~ThreadTeam() {
    stopping_.store(true, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

void ThreadTeam::run_job(const Job& job) {
    job_ = job;
    pending_.store(workers_.size(), std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    job.call(job.context, 0);
    wait_until(pending_, [](std::size_t left) { return left == 0; });
}

void ThreadTeam::work(std::size_t part) {
    std::uint64_t seen = 0;
    while (true) {
        wait_until(generation_, [seen](std::uint64_t now) { return now != seen; });
        seen = generation_.load(std::memory_order_acquire);
        if (stopping_.load(std::memory_order_relaxed)) {
            return;
        }
        if (part < job_.parts) {
            job_.call(job_.context, part);
        }
        if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            pending_.notify_one();
        }
    }
}

}  // namespace zelvane
