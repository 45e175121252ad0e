// The engine's watch over a run of the core (model/run_watch.h), which runs without
// the interpreter lock: now and then it takes the lock to let Python handle a pending
// signal (Ctrl-C raises KeyboardInterrupt, which ends the run), and to call the
// caller's progress function, if any, with the count done and the last change.
#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <utility>

#include "model/run_watch.h"

namespace zelvane::engine {

namespace py = pybind11;

class PythonWatch final : public RunWatch {
public:
    // Made and destroyed with the interpreter lock held. progress: None, or a
    // callable(done: int, change: float).
    explicit PythonWatch(py::object progress) : progress_(std::move(progress)) {}

    void after_sweep(std::int32_t sweeps, double change) override {
        if (due()) {
            look(sweeps, change);
        }
    }
    void after_steps(std::int64_t steps) override {
        if (due()) {
            look(steps, std::numeric_limits<double>::quiet_NaN());
        }
    }

private:
    using Clock = std::chrono::steady_clock;

    // Signals are looked at this often, and progress shown half as often.
    static constexpr auto poll_every = std::chrono::milliseconds(100);
    static constexpr auto show_every = std::chrono::milliseconds(200);
    // The clock is read about this often: the first sweeps double the calls between
    // two readings until that much time passes between them, so that short sweeps pay
    // for the clock only now and then.
    static constexpr auto read_clock_every = std::chrono::milliseconds(10);

    bool due() {
        if (++calls_ < next_reading_) {
            return false;
        }
        const Clock::time_point now = Clock::now();
        if (now - last_reading_ < read_clock_every) {
            calls_between_readings_ *= 2;
        }
        last_reading_ = now;
        next_reading_ = calls_ + calls_between_readings_;
        return now >= next_poll_;
    }

    void look(std::int64_t done, double change) {
        const Clock::time_point now = Clock::now();
        next_poll_ = now + poll_every;
        const py::gil_scoped_acquire lock;
        if (PyErr_CheckSignals() != 0) {
            throw py::error_already_set();
        }
        if (!progress_.is_none() && now >= next_show_) {
            next_show_ = now + show_every;
            progress_(done, change);
        }
    }

    py::object progress_;
    std::int64_t calls_ = 0;
    std::int64_t next_reading_ = 1;
    std::int64_t calls_between_readings_ = 1;
    Clock::time_point last_reading_ = Clock::now();
    Clock::time_point next_poll_{};
    Clock::time_point next_show_{};
};

}  // namespace zelvane::engine
