// zelvane_core._engine: the package's own engine over the core. A PreparedModel is
// made once per model: its index built, its checks run, its compact copies kept for
// its life. Every run releases the interpreter lock and may split its Jacobi sweeps
// between threads; its results are those of _zelvane_core's call with the same
// arguments, bit for bit, whatever the number of threads.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "arrays.h"
#include "conversions.h"
#include "learning/learning.h"
#include "learning/policy_paths.h"
#include "model/transition_table.h"
#include "parallel/thread_team.h"
#include "planning/prepared/finite_horizon.h"
#include "planning/prepared/modified_policy_iteration.h"
#include "planning/prepared/prepared_model.h"
#include "planning/prepared/prepared_planners.h"
#include "planning/prepared/relative_value_iteration.h"
#include "planning/state_parts.h"
#include "python_watch.h"
#include "table_rules_binding.h"

namespace zelvane::engine {
namespace {

using Table = py::array_t<double, py::array::forcecast>;

// What a planner run gives back: values, labels, the count of sweeps or iterations,
// and the change its stopping test measured last.
using Planned = std::tuple<py::array_t<double>, py::array_t<std::int32_t>, std::int32_t, double>;

// Runs work without the interpreter lock and gives back what it returns, to be
// converted with the lock held again.
template <class Work>
auto unlocked(Work&& work) {
    // The lock comes back when this object is destroyed, which is after work's result has been
    // built and also when work throws, so an exception reaches pybind11's translation with the
    // lock held. Code inside work must therefore not create, copy or drop Python objects unless it
    // takes the lock itself. The return type is plain auto, so the result leaves by value and
    // never refers to something local to work.
    const py::gil_scoped_release released;
    return work();
}

// Needs the interpreter lock, because it creates Python objects. It takes the result by value so
// that both vectors can be moved into their arrays: the numbers the core wrote are the memory
// numpy then shows.
Planned planned(PlannedResult result) {
    return {array_of(std::move(result.result.value)), array_of(std::move(result.result.policy_idx)),
            result.result.n_iter, result.last_change};
}

// The threads of one run: a team, when the run's Jacobi sweeps split into parts.
class RunThreads {
public:
    RunThreads(const PreparedModel& model, std::size_t threads) {
        // The model decides how many parts the run gets and the thread count is only a request. If
        // 8 threads are asked for and the split has 3 ranges, the team is made for 3; a split with
        // a single range gets no team at all.
        std::vector<StateRange> split = model.split(threads);
        if (split.size() > 1) {
            // The team is sized before the ranges are moved away on the next line; after that move
            // split.size() could no longer be relied on.
            team_.emplace(split.size());
            parts_.emplace(std::move(split), *team_);
        } else {
            // One part covering all the states, swept without a team.
            parts_.emplace(static_cast<std::size_t>(model.n_states()));
        }
    }
    // The dereference needs no check, since both branches of the constructor fill parts_.
    const SweepParts& parts() const { return *parts_; }

private:
    // The order of these two members matters: parts_ is built with *team_, so it is declared
    // second and destroyed first, while the team still exists.
    std::optional<ThreadTeam> team_;
    std::optional<SweepParts> parts_;
};

// Runs sweep(parts) without the interpreter lock, its Jacobi sweeps split into the
// parts of a team of the given number of threads, made for this run alone.
template <class Sweep>
auto threaded(const PreparedModel& model, std::size_t threads, Sweep&& sweep) {
    // The team is made and destroyed inside the unlocked section, so other Python threads can run
    // while its threads start and finish. The local run outlives the sweep, which keeps the
    // reference passed to it valid until the sweep has returned.
    return unlocked([&] {
        const RunThreads run(model, threads);
        return sweep(run.parts());
    });
}

// Holds a table and the model prepared from it, and runs the core's planners and learners on them.
// A run copies its array arguments into vectors and makes its watch while the lock is held,
// releases the lock for the computation, and turns the result into numpy arrays once the lock is
// back. Because the lock is released, several Python threads can be inside the same object at
// once; the methods are const, and what a run changes, such as its call, watch and team, is local
// to it.
class EngineModel {
public:
    // The view is taken from the member table_, not from the parameter, which has already been
    // moved from. A float64 table is not copied, so the model may be reading the caller's own
    // memory; a table without exactly two dimensions is refused before an index is built.
    explicit EngineModel(Table table)
        : table_(std::move(table)), model_(prepare(bindings::table_of_two_dimensions(table_))) {}

    std::int32_t n_states() const { return model_.n_states(); }
    std::size_t held_bytes() const { return model_.held_bytes(); }

    // Whether the index of the table as it is now is the one the model was prepared
    // with: a table read from a file may have changed since.
    bool index_matches_table() const {
        // The view is made while the lock is held, as it asks the numpy array for its shape and
        // strides; only the rebuild and the comparison run without it. Each call builds a whole
        // index again. Only the row ranges are compared, so true does not mean that the other
        // cells are unchanged.
        const TransitionTable table = bindings::table_of_two_dimensions(table_);
        return unlocked([&] { return build_transition_index(table) == model_.index(); });
    }
    const TransitionIndex& index() const { return model_.index(); }

    Planned value_iteration(bool in_place, double gamma, double theta,
                            const InArray<double>& v_init, std::int32_t max_iter, std::int32_t norm,
                            std::size_t threads, py::object progress) const {
        // vector_of copies v_init, so later writes to the caller's array do not reach the run, and
        // an array that is not one-dimensional raises ValueError before a thread is started.
        PlannerCall call = model_.call(gamma, theta, vector_of(v_init, "v_init"), max_iter, norm);
        // Declared outside the unlocked section so that the watch, which is made from a Python
        // object, is both constructed and destroyed with the lock held.
        PythonWatch watch(std::move(progress));
        // planned is entered only after threaded has returned, so with the lock held. The lambda
        // may move call away because it is run once and takes just one of the two branches.
        return planned(threaded(model_, threads, [&](const SweepParts& parts) {
            return in_place ? zelvane::value_iteration(in_place_sweeps, model_, std::move(call),
                                                       parts, watch)
                            : zelvane::value_iteration(jacobi_sweeps, model_, std::move(call),
                                                       parts, watch);
        }));
    }

    Planned policy_iteration(double gamma, double theta, const InArray<double>& v_init,
                             const InArray<std::int32_t>& policy_init, std::int32_t max_iter,
                             std::int32_t norm) const {
        PlannerCall call = model_.call(gamma, theta, vector_of(v_init, "v_init"), max_iter, norm);
        // InArray casts by force, so a float array is accepted and truncated: 1.9 arrives as 1.
        std::vector<std::int32_t> policy = vector_of(policy_init, "policy_init");
        PythonWatch watch{py::none()};
        // This method takes no thread count, so it releases the lock directly and makes no
        // RunThreads.
        return planned(unlocked([&] {
            return zelvane::policy_iteration(model_, std::move(call), std::move(policy), watch);
        }));
    }

    Planned evaluate_policy(bool in_place, const InArray<std::int32_t>& actions, double gamma,
                            double theta, const InArray<double>& v_init, std::int32_t max_iter,
                            std::int32_t norm, std::size_t threads, py::object progress) const {
        PlannerCall call = model_.call(gamma, theta, vector_of(v_init, "v_init"), max_iter, norm);
        // Kept as a const local and passed on without a move, unlike call. It lives until the
        // method returns, so it outlasts the team that sweeps with it.
        const std::vector<std::int32_t> positions = vector_of(actions, "actions");
        PythonWatch watch(std::move(progress));
        return planned(threaded(model_, threads, [&](const SweepParts& parts) {
            return in_place ? zelvane::evaluate_policy(in_place_sweeps, model_, std::move(call),
                                                       positions, parts, watch)
                            : zelvane::evaluate_policy(jacobi_sweeps, model_, std::move(call),
                                                       positions, parts, watch);
        }));
    }

    py::array_t<double> action_values(const InArray<double>& values, double gamma) const {
        // Copied while the lock is held, then given up to the core, which gets the vector to keep
        // or overwrite.
        std::vector<double> given = vector_of(values, "values");
        return array_of(
            unlocked([&] { return zelvane::action_values(model_, std::move(given), gamma); }));
    }

    py::array_t<std::int64_t> positions_of_labels(const InArray<std::int64_t>& labels) const {
        const std::vector<std::int64_t> given = vector_of(labels, "labels");
        return array_of(unlocked([&] { return zelvane::positions_of_labels(model_, given); }));
    }

    // Backward induction: values (horizon + 1 by n_states), labels and actions (horizon
    // by n_states).
    std::tuple<py::array_t<double>, py::array_t<std::int32_t>, py::array_t<std::int32_t>>
    finite_horizon(double gamma, const InArray<double>& terminal_values, std::int32_t horizon,
                   std::size_t threads) const {
        std::vector<double> terminal = vector_of(terminal_values, "terminal_values");
        PythonWatch watch{py::none()};
        // terminal is moved into the core here and must not be read afterwards.
        StagePlan plan = threaded(model_, threads, [&](const SweepParts& parts) {
            return zelvane::finite_horizon(model_, gamma, std::move(terminal), horizon, parts,
                                           watch);
        });
        // The shapes come from the model and the horizon, not from the plan. With 4 states and
        // horizon 3, values needs 16 entries for its 4 by 4 shape, and labels and actions need 12
        // each for 3 by 4; reshape raises an error when a count does not fit.
        const auto states = static_cast<std::size_t>(model_.n_states());
        const auto stages = static_cast<std::size_t>(horizon);
        return {array_of(std::move(plan.values), stages + 1, states),
                array_of(std::move(plan.labels), stages, states),
                array_of(std::move(plan.actions), stages, states)};
    }

    Planned modified_policy_iteration(double gamma, double theta, const InArray<double>& v_init,
                                      std::int32_t max_iter, std::int32_t norm,
                                      std::int32_t evaluation_sweeps, std::size_t threads) const {
        // evaluation_sweeps is not part of a PlannerCall, so it travels beside it.
        PlannerCall call = model_.call(gamma, theta, vector_of(v_init, "v_init"), max_iter, norm);
        PythonWatch watch{py::none()};
        return planned(threaded(model_, threads, [&](const SweepParts& parts) {
            return zelvane::modified_policy_iteration(model_, std::move(call), evaluation_sweeps,
                                                      parts, watch);
        }));
    }

    // The gain, the span of the last change, the bias values, labels, actions and the
    // sweep count.
    std::tuple<double, double, py::array_t<double>, py::array_t<std::int32_t>,
               py::array_t<std::int32_t>, std::int32_t>
    relative_value_iteration(double theta, std::int32_t max_iter, std::int32_t reference_state,
                             std::size_t threads) const {
        PythonWatch watch{py::none()};
        // No PlannerCall is made here: the average-reward criterion has no discount, and the
        // caller gives a reference state instead of starting values.
        AverageReward average = threaded(model_, threads, [&](const SweepParts& parts) {
            return zelvane::relative_value_iteration(model_, theta, max_iter, reference_state,
                                                     parts, watch);
        });
        return {average.gain,
                average.span,
                array_of(std::move(average.bias)),
                array_of(std::move(average.labels)),
                array_of(std::move(average.actions)),
                average.n_iter};
    }

    // States (n_steps + 1), actions, labels and rewards of a sampled path.
    std::tuple<py::array_t<std::int32_t>, py::array_t<std::int32_t>, py::array_t<std::int32_t>,
               py::array_t<double>>
    simulate(const InArray<std::int32_t>& actions, std::int32_t start_state, std::int32_t n_steps,
             std::uint32_t seed) const {
        const std::vector<std::int32_t> positions = vector_of(actions, "actions");
        PythonWatch watch{py::none()};
        PolicyPath path = unlocked([&] {
            // The sampler gets the table view and the index rather than the prepared model, so it
            // follows the rows of the table held in table_.
            return sample_path(model_.table(), model_.index(), model_.n_states(), positions,
                               start_state, n_steps, seed, watch);
        });
        return {array_of(std::move(path.states)), array_of(std::move(path.actions)),
                array_of(std::move(path.labels)), array_of(std::move(path.rewards))};
    }

    // Each state's number of actions, and each action's first row, in index order.
    std::tuple<py::array_t<std::int64_t>, py::array_t<std::int64_t>> actions() const {
        // Together the two arrays describe the index without nesting. If state 0 has actions
        // starting at rows 0 and 2, state 1 has none and state 2 has one at row 5, counts is [2,
        // 0, 1] and first_rows is [0, 2, 5]. The running sums of counts, 0, 2, 2, 3, then mark
        // where each state's part of first_rows begins and ends.
        std::vector<std::int64_t> counts;
        std::vector<std::int64_t> first_rows;
        counts.reserve(model_.index().size());
        for (const std::vector<RowRange>& ranges : model_.index()) {
            counts.push_back(static_cast<std::int64_t>(ranges.size()));
            for (const RowRange range : ranges) {
                first_rows.push_back(range.first);
            }
        }
        return {array_of(std::move(counts)), array_of(std::move(first_rows))};
    }

    // qlearning_cpp's or sarsa_cpp's values, labels and step count.
    std::tuple<py::array_t<double>, py::array_t<std::int32_t>, std::int32_t> learn(
        bool sarsa_learner, double gamma, double epsilon_min, double alpha,
        std::int32_t start_state, std::int32_t n_steps, std::uint32_t seed) const {
        // The fields are filled by position, and gamma, epsilon_min and alpha are all doubles, so
        // swapping two of them would still compile.
        const LearnerCall call{model_.table(), model_.index(), model_.n_states(),
                               gamma,          epsilon_min,    alpha,
                               start_state,    n_steps,        seed};
        PythonWatch watch{py::none()};
        SolverResult result =
            unlocked([&] { return sarsa_learner ? sarsa(call, watch) : q_learning(call, watch); });
        // Built here and not through planned, because a learner's result has no last change to
        // report.
        return {array_of(std::move(result.value)), array_of(std::move(result.policy_idx)),
                result.n_iter};
    }

private:
    // Static because it runs in the constructor's initializer list, before model_ exists. The
    // returned model is constructed directly in model_, without a move on the way.
    static PreparedModel prepare(const TransitionTable& table) {
        return unlocked([&] {
            TransitionIndex index = build_transition_index(table);
            // The number of states is the number of entries in the index, and must be read before
            // the index is moved into the model.
            const auto n_states = static_cast<std::int32_t>(index.size());
            return PreparedModel(table, std::move(index), n_states);
        });
    }

    Table table_;  // what the prepared model reads, kept alive with it
    // Must stay below table_: members are constructed in this order and destroyed in reverse, so
    // the memory the model reads is there for its whole life.
    PreparedModel model_;
};

}  // namespace
}  // namespace zelvane::engine

PYBIND11_MODULE(_engine, m) {
    using zelvane::engine::EngineModel;
    namespace py = pybind11;
    m.doc() = "The engine of zelvane_core: prepared models, swept without the interpreter lock.";
    zelvane::engine::bind_table_rules(m);
    // The names given with py::arg are matched to the parameters by position alone, so exchanging
    // gamma and theta here would compile and pass the wrong values. None has a default, so a
    // caller must supply every argument. The lock is not released at this level, because the
    // methods still need it to read their arrays and to build their results.
    py::class_<EngineModel>(m, "PreparedModel")
        .def(py::init<zelvane::engine::Table>(), py::arg("table"))
        .def_property_readonly("n_states", &EngineModel::n_states)
        .def("index", &EngineModel::index)
        .def("held_bytes", &EngineModel::held_bytes)
        .def("index_matches_table", &EngineModel::index_matches_table)
        .def("value_iteration", &EngineModel::value_iteration, py::arg("in_place"),
             py::arg("gamma"), py::arg("theta"), py::arg("v_init"), py::arg("max_iter"),
             py::arg("norm"), py::arg("threads"), py::arg("progress"))
        .def("policy_iteration", &EngineModel::policy_iteration, py::arg("gamma"), py::arg("theta"),
             py::arg("v_init"), py::arg("policy_init"), py::arg("max_iter"), py::arg("norm"))
        .def("evaluate_policy", &EngineModel::evaluate_policy, py::arg("in_place"),
             py::arg("actions"), py::arg("gamma"), py::arg("theta"), py::arg("v_init"),
             py::arg("max_iter"), py::arg("norm"), py::arg("threads"), py::arg("progress"))
        .def("action_values", &EngineModel::action_values, py::arg("values"), py::arg("gamma"))
        .def("positions_of_labels", &EngineModel::positions_of_labels, py::arg("labels"))
        .def("actions", &EngineModel::actions)
        .def("finite_horizon", &EngineModel::finite_horizon, py::arg("gamma"),
             py::arg("terminal_values"), py::arg("horizon"), py::arg("threads"))
        .def("modified_policy_iteration", &EngineModel::modified_policy_iteration, py::arg("gamma"),
             py::arg("theta"), py::arg("v_init"), py::arg("max_iter"), py::arg("norm"),
             py::arg("evaluation_sweeps"), py::arg("threads"))
        .def("relative_value_iteration", &EngineModel::relative_value_iteration, py::arg("theta"),
             py::arg("max_iter"), py::arg("reference_state"), py::arg("threads"))
        .def("simulate", &EngineModel::simulate, py::arg("actions"), py::arg("start_state"),
             py::arg("n_steps"), py::arg("seed"))
        .def("learn", &EngineModel::learn, py::arg("sarsa"), py::arg("gamma"),
             py::arg("epsilon_min"), py::arg("alpha"), py::arg("start_state"), py::arg("n_steps"),
             py::arg("seed"));
}
