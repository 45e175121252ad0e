// The team of threads that sweeps the parts of a Jacobi sweep: every part of a job runs
// once, part 0 on the caller, and what the parts wrote is the caller's when the job
// returns, however many parts a job has and however soon the team is destroyed.
// ThreadSanitizer runs these (make check-sanitize).
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "parallel/thread_team.h"

namespace zelvane {
namespace {

constexpr std::size_t team_sizes[] = {1, 2, 3, 7};

TEST(ThreadTeam, RunsEveryPartOnceAndPartZeroOnTheCaller) {
    for (const std::size_t size : team_sizes) {
        ThreadTeam team(size);
        ASSERT_EQ(team.size(), size);
        for (std::size_t parts = 0; parts <= size; ++parts) {
            std::vector<std::atomic<int>> runs(size);
            std::thread::id part_zero_thread;
            auto part = [&](std::size_t i) {
                runs[i].fetch_add(1, std::memory_order_relaxed);
                if (i == 0) {
                    part_zero_thread = std::this_thread::get_id();
                }
            };
            team.run(parts, part);
            for (std::size_t i = 0; i < size; ++i) {
                EXPECT_EQ(runs[i].load(), i < parts ? 1 : 0)
                    << "team of " << size << ", " << parts << " parts, part " << i;
            }
            if (parts > 0) {
                EXPECT_EQ(part_zero_thread, std::this_thread::get_id());
            }
        }
    }
}

// Each job's parts write plain memory that the caller then reads and the next job's
// parts overwrite: a job that returned before a part was done, or a part that read
// a job before it was set, shows as a wrong sum here and as a race to the sanitizer.
TEST(ThreadTeam, ManyJobsInARowSeeEachOthersWrites) {
    for (const std::size_t size : team_sizes) {
        ThreadTeam team(size);
        std::vector<std::int64_t> slots(size, 0);
        for (std::int64_t job = 1; job <= 3000; ++job) {
            const auto parts = static_cast<std::size_t>(job) % size + 1;
            auto part = [&](std::size_t i) { slots[i] += job * static_cast<std::int64_t>(i + 1); };
            team.run(parts, part);
            for (std::size_t i = 0; i < parts; ++i) {
                const std::int64_t written = slots[i];
                slots[i] = 0;
                ASSERT_EQ(written, job * static_cast<std::int64_t>(i + 1))
                    << "team of " << size << ", job " << job << ", part " << i;
            }
        }
    }
}

// Destroyed at once, after one job, or after jobs that left threads idle: the
// destructor ends every thread, asleep or still starting, and returns.
TEST(ThreadTeam, DestroyedRightAfterAJob) {
    for (int round = 0; round < 200; ++round) {
        for (const std::size_t size : team_sizes) {
            const auto jobs = static_cast<std::size_t>(round % 3);
            std::atomic<std::size_t> runs{0};
            {
                ThreadTeam team(size);
                auto part = [&](std::size_t) { runs.fetch_add(1, std::memory_order_relaxed); };
                for (std::size_t job = 0; job < jobs; ++job) {
                    team.run(job == 0 ? size : 1, part);
                }
            }
            EXPECT_EQ(runs.load(), jobs == 0 ? 0 : size + jobs - 1)
                << "round " << round << ", team of " << size;
        }
    }
}

// Teams of different callers run their jobs at the same time without meeting.
TEST(ThreadTeam, TeamsOfDifferentCallersRunApart) {
    constexpr std::size_t callers = 3;
    std::vector<std::int64_t> totals(callers, 0);
    std::vector<std::thread> threads;
    for (std::size_t caller = 0; caller < callers; ++caller) {
        threads.emplace_back([&totals, caller] {
            ThreadTeam team(3);
            std::vector<std::int64_t> slots(3, 0);
            for (std::int64_t job = 1; job <= 500; ++job) {
                auto part = [&](std::size_t i) { slots[i] = job; };
                team.run(3, part);
                totals[caller] += slots[0] + slots[1] + slots[2];
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::int64_t total : totals) {
        EXPECT_EQ(total, 3 * 500 * 501 / 2);
    }
}

}  // namespace
}  // namespace zelvane
