// _zelvane_bench: what bench/run.py measures beside the module itself. The plain
// reference loops (timed inside, without conversions), the layout that a planner's
// compact copy of a model takes, the machine's memory bandwidth, and the parts of a
// call's fixed cost: converting the index and the value lists, and building the
// result.
#include "conversions.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "planning/checked_call.h"
#include "planning/compact/row_shape.h"
#include "planning/planners_with_copy.h"
#include "planning/planning.h"
#include "reference_loops.h"

namespace py = pybind11;
namespace zr = zelvane::reference;
using zelvane::SolverResult;
using zelvane::TransitionIndex;

// Where timed loops leave their results, so that the compiler keeps them.
volatile double bench_sink = 0.0;

namespace {

using ContiguousTable = py::array_t<double, py::array::c_style>;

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

// The best of repeats timings of body(), in nanoseconds.
template <class Body>
double best_time(int repeats, Body&& body) {
    double best = std::numeric_limits<double>::infinity();
    for (int repeat = 0; repeat < repeats; ++repeat) {
        const double start = thread_cpu_ns();
        body();
        best = std::min(best, thread_cpu_ns() - start);
    }
    return best;
}

// Runs a reference solver and returns its result dict and the CPU time it took.
template <class Solve>
py::tuple timed(Solve&& solve) {
    const double start = thread_cpu_ns();
    const SolverResult result = solve();
    const double elapsed = thread_cpu_ns() - start;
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
    bench_sink = total;
    return best / static_cast<double>(bytes);
}

// Nanoseconds per addition in one chain of dependent double additions: the least
// time per row of a running sum, however few its other costs.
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
    bench_sink = sum;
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
    const double elapsed = thread_cpu_ns() - start;
    munmap(memory, bytes);
    return elapsed / static_cast<double>(pages);
}

// In the order of the enumerators.
const char* format_name(zelvane::RowFormat format) {
    static constexpr const char* names[] = {"coded", "reward per action", "full"};
    return names[static_cast<std::size_t>(format)];
}

const char* loop_name(zelvane::ActionLoop loop) {
    static constexpr const char* names[] = {"fixed length", "side by side", "by length",
                                            "one by one"};
    return names[static_cast<std::size_t>(loop)];
}

// The counts that the sweeps over a fixed_length copy were compiled for, or "" when
// they read them at run time.
std::string kernel_name(const zelvane::RowShape& shape) {
    if (shape.row_length == 0) {
        return "";
    }
    std::string name = "rows of " + std::to_string(shape.row_length);
    if (shape.actions > 0) {
        name += " x " + std::to_string(shape.actions) + " actions";
    }
    return name + " compiled";
}

// The compact copy that vi_cpp makes of this model at the benchmark's gamma when the
// call allows enough sweeps (vigs_cpp and pi_cpp keep actions that vi_cpp groups by
// length one by one, in index order): its format, its loop, and the bytes a sweep
// reads per row of the model (rows, padding and per-action arrays, from memory or
// from the cache when actions share rows), and the counts its sweeps were compiled
// for; None when the table is read in place.
py::object compact_layout(const ContiguousTable& table, const TransitionIndex& index,
                          std::int32_t n_states, double gamma) {
    const zelvane::TransitionTable view = zelvane::bindings::view_of(table);
    const zelvane::PlannerCall call{view,           index,     n_states, gamma, /*theta=*/0.0, {},
                                    /*max_iter=*/1, /*norm=*/1};
    const std::optional<zelvane::CompactModel> compact = zelvane::check_and_compact(
        call, static_cast<std::size_t>(n_states), zelvane::SweepOrder::jacobi,
        {.copy_wanted = true, .forced = {}});
    if (!compact) {
        return py::none();
    }
    const zelvane::CopyLayout& layout = compact->layout;
    const auto actions = static_cast<double>(compact->labels.size() - 1);
    double rows = 0.0;
    for (const auto [first, end] : compact->action_rows) {
        rows += end - first;
    }
    double swept_rows = rows;
    if (layout.loop == zelvane::ActionLoop::fixed_length) {
        swept_rows = (actions + 1) * compact->row_length;
    }
    double action_bytes = 2 * sizeof(std::int32_t);  // first rows and first actions
    if (layout.loop == zelvane::ActionLoop::by_length) {
        // vi_cpp's sweeps: the order of the actions and their values, written and read
        action_bytes = 2 * sizeof(std::int32_t) + 2 * sizeof(double);
    }
    if (layout.format == zelvane::RowFormat::reward_per_action) {
        action_bytes += sizeof(double);
    }
    const double bytes = swept_rows * static_cast<double>(zelvane::row_bytes(layout.format)) +
                         actions * action_bytes;
    py::dict result;
    result["format"] = format_name(layout.format);
    result["loop"] = loop_name(layout.loop);
    result["bytes_per_row"] = rows > 0 ? bytes / rows : 0.0;
    result["kernel"] = kernel_name(zelvane::kernel_shape(*compact));
    return result;
}

// The CPU time in ns of whole vi_cpp calls without conversions, theta -1 so that each
// runs max_iter sweeps, at each of max_iters: as the module decides whether to copy,
// with the copy its plan picks, and reading the table in place. The best of repeats,
// the three taken in turn.
py::list vi_calls_by_max_iter(const ContiguousTable& table, const TransitionIndex& index,
                              std::int32_t n_states, double gamma,
                              const std::vector<double>& v_init,
                              const std::vector<std::int32_t>& max_iters, int repeats) {
    const zelvane::TransitionTable view = zelvane::bindings::view_of(table);
    const auto with_choice = [&](std::int32_t max_iter, bool copy) {
        return [&, max_iter, copy] {
            const zelvane::CopyChoice choice{.copy_wanted = copy, .forced = {}};
            bench_sink = zelvane::value_iteration(zelvane::jacobi_sweeps,
                                                  {view, index, n_states, gamma,
                                                   /*theta=*/-1.0, v_init, max_iter,
                                                   /*norm=*/1},
                                                  choice)
                             .value.front();
        };
    };
    py::list rows;
    for (const std::int32_t max_iter : max_iters) {
        double module = std::numeric_limits<double>::infinity();
        double copied = module;
        double in_place = module;
        for (int repeat = 0; repeat < repeats; ++repeat) {
            module = std::min(module, best_time(1, [&] {
                                  bench_sink = zelvane::value_iteration_jacobi(
                                                   {view, index, n_states, gamma,
                                                    /*theta=*/-1.0, v_init, max_iter, /*norm=*/1})
                                                   .value.front();
                              }));
            copied = std::min(copied, best_time(1, with_choice(max_iter, true)));
            in_place = std::min(in_place, best_time(1, with_choice(max_iter, false)));
        }
        rows.append(py::make_tuple(max_iter, module, copied, in_place));
    }
    return rows;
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

double result_dict_time(std::int64_t entries, int repeats) {
    const SolverResult result{std::vector<double>(static_cast<std::size_t>(entries), 0.5),
                              std::vector<std::int32_t>(static_cast<std::size_t>(entries), 3), 7};
    return best_time(repeats, [&] { zelvane::bindings::result_dict(result); });
}

// reference_qlearning and reference_sarsa: a learner call's arguments, as the
// module's learners take them.
template <SolverResult (*learn)(zr::Table, const zelvane::LearnerCall&)>
py::tuple reference_learner(const ContiguousTable& table, const TransitionIndex& index,
                            std::int32_t n_states, double gamma, double epsilon_min, double alpha,
                            std::int32_t start_state, std::int32_t n_steps, std::uint32_t seed) {
    const zelvane::LearnerCall call{zelvane::bindings::view_of(table),
                                    index,
                                    n_states,
                                    gamma,
                                    epsilon_min,
                                    alpha,
                                    start_state,
                                    n_steps,
                                    seed};
    return timed([&] { return learn(table_of(table), call); });
}

}  // namespace

PYBIND11_MODULE(_zelvane_bench, m) {
    m.def("reference_vi", [](const ContiguousTable& table, const TransitionIndex& index,
                             std::int32_t n_states, double gamma, double theta,
                             std::vector<double> v_init, std::int32_t max_iter, std::int32_t norm) {
        return timed([&] {
            return zr::value_iteration_jacobi(table_of(table), index, n_states, gamma, theta,
                                              std::move(v_init), max_iter, norm);
        });
    });
    m.def("reference_vigs",
          [](const ContiguousTable& table, const TransitionIndex& index, std::int32_t n_states,
             double gamma, double theta, std::vector<double> v_init, std::int32_t max_iter,
             std::int32_t norm) {
              return timed([&] {
                  return zr::value_iteration_gauss_seidel(table_of(table), index, n_states, gamma,
                                                          theta, std::move(v_init), max_iter, norm);
              });
          });
    m.def("reference_pi",
          [](const ContiguousTable& table, const TransitionIndex& index, std::int32_t n_states,
             double gamma, double theta, std::vector<double> v_init,
             std::vector<std::int32_t> policy_init, std::int32_t max_iter, std::int32_t norm) {
              std::int64_t rows_read = 0;
              py::tuple result_and_time = timed([&] {
                  return zr::policy_iteration(table_of(table), index, n_states, gamma, theta,
                                              std::move(v_init), std::move(policy_init), max_iter,
                                              norm, rows_read);
              });
              return py::make_tuple(result_and_time[0], result_and_time[1], rows_read);
          });
    m.def("reference_qlearning", &reference_learner<zr::q_learning>);
    m.def("reference_sarsa", &reference_learner<zr::sarsa>);

    m.def("compact_layout", &compact_layout);
    m.def("vi_calls_by_max_iter", &vi_calls_by_max_iter);
    m.def("stream_read_ns_per_byte", &stream_read);
    m.def("dependent_add_ns", &dependent_add);
    m.def("first_touch_ns_per_page", &first_touch);

    m.def("index_load_ns", [](py::handle index, int repeats) {
        return load_time<py::detail::make_caster<TransitionIndex>>(index, repeats);
    });
    m.def("doubles_load_ns", [](py::handle values, int repeats) {
        return load_time<py::detail::make_caster<std::vector<double>>>(values, repeats);
    });
    m.def("result_dict_ns", &result_dict_time);
}
