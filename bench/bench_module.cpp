// _zelvane_bench: what bench/run.py measures beside the module itself. The plain
// reference loops (timed inside, without conversions), the memory bandwidth, and
// the parts of a call's fixed cost: converting the index, the value and policy
// lists, and building the results, with the module's casters and with pybind11's
// generic ones.
#include "conversions.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <sys/mman.h>

#include <algorithm>
#include <ctime>
#include <cstdint>
#include <limits>
#include <vector>

#include "reference_loops.h"

namespace py = pybind11;
namespace zr = zelvane::reference;
using zelvane::RowRange;
using zelvane::SolverResult;
using zelvane::TransitionIndex;

// Where timed loops leave their results, so that the compiler keeps them.
volatile double bench_sink = 0.0;

namespace {

using ContiguousTable = py::array_t<double, py::array::c_style>;

using GenericIndexCaster = py::detail::list_caster<TransitionIndex, std::vector<RowRange>>;

zr::Table table_of(const ContiguousTable& array) {
    return {array.data(), array.shape(1)};
}

// The CPU time of this thread: on a shared machine the wall clock also counts the
// time other processes hold the core, CPU time only the work done here.
double thread_cpu_ns() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

double nanoseconds_since(double start) {
    return thread_cpu_ns() - start;
}

// The best of repeats timings of body(), in nanoseconds.
template <class Body>
double best_time(int repeats, Body&& body) {
    double best = std::numeric_limits<double>::infinity();
    for (int repeat = 0; repeat < repeats; ++repeat) {
        const double start = thread_cpu_ns();
        body();
        best = std::min(best, nanoseconds_since(start));
    }
    return best;
}

// Makes a computed value observable, so that the loop computing it stays.
void keep(double value) {
    bench_sink = value;
}

// Runs a reference solver and returns its result dict and the time it took.
template <class Solve>
py::tuple timed(Solve&& solve) {
    const double start = thread_cpu_ns();
    const SolverResult result = solve();
    const double elapsed = nanoseconds_since(start);
    return py::make_tuple(zelvane::bindings::result_dict(result), elapsed);
}

// Nanoseconds per byte of a sequential read of bytes of memory, the best of repeats.
double stream_read(std::int64_t bytes, int repeats) {
    std::vector<double> data(static_cast<std::size_t>(bytes) / sizeof(double), 1.0);
    constexpr std::size_t lanes = 8;
    double total = 0.0;
    const double best = best_time(repeats, [&] {
        double sums[lanes] = {};
        for (std::size_t i = 0; i + lanes <= data.size(); i += lanes) {
            for (std::size_t lane = 0; lane < lanes; ++lane) {
                sums[lane] += data[i + lane];
            }
        }
        for (const double sum : sums) {
            total += sum;
        }
    });
    keep(total);
    return best / static_cast<double>(bytes);
}

// Nanoseconds per addition in one chain of dependent double additions: the least
// time per row of a sweep that keeps one running sum, however few its other costs.
double dependent_add(std::int64_t additions, int repeats) {
    double sum = 0.0;
    const double best = best_time(repeats, [&] {
        // Without fast-math the compiler may not reassociate these additions.
        double chain = 0.0;
        for (std::int64_t i = 0; i < additions; ++i) {
            chain = chain + 1e-9;
        }
        sum += chain;
    });
    keep(sum);
    return best / static_cast<double>(additions);
}

// Nanoseconds per first touch of a fresh 4 KiB page: what memory straight from the
// system costs on this machine, which new Python objects often pay for.
double first_touch(std::int64_t pages) {
    constexpr std::size_t page = 4096;
    const auto bytes = static_cast<std::size_t>(pages) * page;
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        throw std::bad_alloc();
    }
    auto* bytes_of = static_cast<volatile char*>(memory);
    const double start = thread_cpu_ns();
    for (std::size_t offset = 0; offset < bytes; offset += page) {
        bytes_of[offset] = 1;
    }
    const double elapsed = nanoseconds_since(start);
    munmap(memory, bytes);
    return elapsed / static_cast<double>(pages);
}

// Nanoseconds per row of the sweep's arithmetic alone: every row's
// (gamma * V[next] + reward) * probability added into four running sums, with no
// ranges, actions or states. No sweep that reads the rows can beat it by much.
double flat_rows(const ContiguousTable& table, const std::vector<double>& values, double gamma,
                 int sweeps) {
    const zr::Table cells = table_of(table);
    const auto rows = table.shape(0);
    double total = 0.0;
    const double elapsed = best_time(3, [&] {
        for (int sweep = 0; sweep < sweeps; ++sweep) {
            double sums[4] = {};
            for (std::int64_t row = 0; row + 4 <= rows; row += 4) {
                for (std::int64_t lane = 0; lane < 4; ++lane) {
                    const auto next = static_cast<std::size_t>(cells(row + lane, 2));
                    sums[lane] += (gamma * values[next] + cells(row + lane, 4)) *
                                  cells(row + lane, 3);
                }
            }
            total += sums[0] + sums[1] + sums[2] + sums[3];
        }
    });
    keep(total);
    return elapsed / static_cast<double>(sweeps) / static_cast<double>(rows);
}

template <class Caster>
double load_time(py::handle source, int repeats) {
    return best_time(repeats, [&] {
        Caster caster;
        if (!caster.load(source, true)) {
            throw py::type_error("not convertible");
        }
    });
}

template <class Caster>
double index_cast_time(py::handle source, int repeats) {
    py::detail::make_caster<TransitionIndex> loaded;
    if (!loaded.load(source, true)) {
        throw py::type_error("not a transition index");
    }
    const auto& index = py::detail::cast_op<const TransitionIndex&>(loaded);
    return best_time(repeats, [&] {
        py::object list = py::reinterpret_steal<py::object>(
            Caster::cast(index, py::return_value_policy::move, py::handle()));
        if (!list) {
            throw py::error_already_set();
        }
    });
}

double result_dict_time(std::int64_t entries, int repeats) {
    const SolverResult result{std::vector<double>(static_cast<std::size_t>(entries), 0.5),
                              std::vector<std::int32_t>(static_cast<std::size_t>(entries), 3),
                              7};
    return best_time(repeats, [&] { zelvane::bindings::result_dict(result); });
}

}  // namespace

PYBIND11_MODULE(_zelvane_bench, m) {
    m.def("reference_vi", [](const ContiguousTable& table, const TransitionIndex& index,
                             std::int32_t n_states, double gamma, double theta,
                             std::vector<double> v_init, std::int32_t max_iter,
                             std::int32_t norm) {
        return timed([&] {
            return zr::value_iteration_jacobi(table_of(table), index, n_states, gamma, theta,
                                              std::move(v_init), max_iter, norm);
        });
    });
    m.def("reference_vigs", [](const ContiguousTable& table, const TransitionIndex& index,
                               std::int32_t n_states, double gamma, double theta,
                               std::vector<double> v_init, std::int32_t max_iter,
                               std::int32_t norm) {
        return timed([&] {
            return zr::value_iteration_gauss_seidel(table_of(table), index, n_states, gamma,
                                                    theta, std::move(v_init), max_iter, norm);
        });
    });
    m.def("reference_pi", [](const ContiguousTable& table, const TransitionIndex& index,
                             std::int32_t n_states, double gamma, double theta,
                             std::vector<double> v_init, std::vector<std::int32_t> policy_init,
                             std::int32_t max_iter, std::int32_t norm) {
        std::int64_t rows_read = 0;
        py::tuple result_and_time = timed([&] {
            return zr::policy_iteration(table_of(table), index, n_states, gamma, theta,
                                        std::move(v_init), std::move(policy_init), max_iter,
                                        norm, rows_read);
        });
        return py::make_tuple(result_and_time[0], result_and_time[1], rows_read);
    });
    m.def("reference_qlearning", [](const ContiguousTable& table, const TransitionIndex& index,
                                    std::int32_t n_states, double gamma, double epsilon_min,
                                    double alpha, std::int32_t start_state,
                                    std::int32_t n_steps, std::uint32_t seed) {
        return timed([&] {
            return zr::q_learning(table_of(table), index, n_states, gamma, epsilon_min, alpha,
                                  start_state, n_steps, seed);
        });
    });
    m.def("reference_sarsa", [](const ContiguousTable& table, const TransitionIndex& index,
                                std::int32_t n_states, double gamma, double epsilon_min,
                                double alpha, std::int32_t start_state, std::int32_t n_steps,
                                std::uint32_t seed) {
        return timed([&] {
            return zr::sarsa(table_of(table), index, n_states, gamma, epsilon_min, alpha,
                             start_state, n_steps, seed);
        });
    });

    m.def("stream_read_ns_per_byte", &stream_read);
    m.def("flat_rows_ns_per_row", &flat_rows);
    m.def("dependent_add_ns", &dependent_add);
    m.def("first_touch_ns_per_page", &first_touch);

    m.def("index_load_ns", [](py::handle index, bool generic, int repeats) {
        return generic ? load_time<GenericIndexCaster>(index, repeats)
                       : load_time<py::detail::make_caster<TransitionIndex>>(index, repeats);
    });
    m.def("index_cast_ns", [](py::handle index, bool generic, int repeats) {
        return generic ? index_cast_time<GenericIndexCaster>(index, repeats)
                       : index_cast_time<py::detail::make_caster<TransitionIndex>>(index, repeats);
    });
    m.def("doubles_load_ns", [](py::handle values, int repeats) {
        return load_time<py::detail::make_caster<std::vector<double>>>(values, repeats);
    });
    m.def("ints_load_ns", [](py::handle values, int repeats) {
        return load_time<py::detail::make_caster<std::vector<std::int32_t>>>(values, repeats);
    });
    m.def("result_dict_ns", &result_dict_time);
}
