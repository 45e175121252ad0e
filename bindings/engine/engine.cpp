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
#include "model/transition_table.h"
#include "parallel/thread_team.h"
#include "planning/prepared_model.h"
#include "planning/prepared_planners.h"
#include "planning/state_parts.h"
#include "python_watch.h"

namespace zelvane::engine {
namespace {

using Table = py::array_t<double, py::array::forcecast>;

// What a planner run gives back: values, labels, the count of sweeps or iterations,
// and the change its stopping test measured last.
using Planned = std::tuple<py::array_t<double>, py::array_t<std::int32_t>, std::int32_t, double>;

// Runs the planner without the interpreter lock, and converts what it gives with it.
template <class Plan>
Planned planned(Plan&& plan) {
    PlannedResult result;
    {
        const py::gil_scoped_release unlocked;
        result = plan();
    }
    return {array_of(std::move(result.result.value)), array_of(std::move(result.result.policy_idx)),
            result.result.n_iter, result.last_change};
}

// The threads of one run: a team, when the run's Jacobi sweeps split into parts.
class RunThreads {
public:
    RunThreads(const PreparedModel& model, std::size_t threads) {
        std::vector<StateRange> split = model.split(threads);
        if (split.size() > 1) {
            team_.emplace(split.size());
            parts_.emplace(std::move(split), *team_);
        } else {
            parts_.emplace(static_cast<std::size_t>(model.n_states()));
        }
    }
    const SweepParts& parts() const { return *parts_; }

private:
    std::optional<ThreadTeam> team_;
    std::optional<SweepParts> parts_;
};

class EngineModel {
public:
    explicit EngineModel(Table table)
        : table_(std::move(table)), model_(prepare(bindings::table_of_two_dimensions(table_))) {}

    std::int32_t n_states() const { return model_.n_states(); }
    const TransitionIndex& index() const { return model_.index(); }

    Planned value_iteration(bool in_place, double gamma, double theta,
                            const InArray<double>& v_init, std::int32_t max_iter, std::int32_t norm,
                            std::size_t threads, py::object progress) const {
        PlannerCall call = model_.call(gamma, theta, vector_of(v_init, "v_init"), max_iter, norm);
        PythonWatch watch(std::move(progress));
        return planned([&] {
            const RunThreads run(model_, threads);
            return in_place ? zelvane::value_iteration(in_place_sweeps, model_, std::move(call),
                                                       run.parts(), watch)
                            : zelvane::value_iteration(jacobi_sweeps, model_, std::move(call),
                                                       run.parts(), watch);
        });
    }

    Planned policy_iteration(double gamma, double theta, const InArray<double>& v_init,
                             const InArray<std::int32_t>& policy_init, std::int32_t max_iter,
                             std::int32_t norm) const {
        PlannerCall call = model_.call(gamma, theta, vector_of(v_init, "v_init"), max_iter, norm);
        std::vector<std::int32_t> policy = vector_of(policy_init, "policy_init");
        PythonWatch watch{py::none()};
        return planned([&] {
            return zelvane::policy_iteration(model_, std::move(call), std::move(policy), watch);
        });
    }

    Planned evaluate_policy(bool in_place, const InArray<std::int32_t>& actions, double gamma,
                            double theta, const InArray<double>& v_init, std::int32_t max_iter,
                            std::int32_t norm, std::size_t threads, py::object progress) const {
        PlannerCall call = model_.call(gamma, theta, vector_of(v_init, "v_init"), max_iter, norm);
        const std::vector<std::int32_t> positions = vector_of(actions, "actions");
        PythonWatch watch(std::move(progress));
        return planned([&] {
            const RunThreads run(model_, threads);
            return in_place ? zelvane::evaluate_policy(in_place_sweeps, model_, std::move(call),
                                                       positions, run.parts(), watch)
                            : zelvane::evaluate_policy(jacobi_sweeps, model_, std::move(call),
                                                       positions, run.parts(), watch);
        });
    }

    py::array_t<double> action_values(const InArray<double>& values, double gamma) const {
        std::vector<double> given = vector_of(values, "values");
        std::vector<double> q;
        {
            const py::gil_scoped_release unlocked;
            q = zelvane::action_values(model_, std::move(given), gamma);
        }
        return array_of(std::move(q));
    }

    // qlearning_cpp's or sarsa_cpp's values, labels and step count.
    std::tuple<py::array_t<double>, py::array_t<std::int32_t>, std::int32_t> learn(
        bool sarsa_learner, double gamma, double epsilon_min, double alpha,
        std::int32_t start_state, std::int32_t n_steps, std::uint32_t seed) const {
        const LearnerCall call{model_.table(), model_.index(), model_.n_states(),
                               gamma,          epsilon_min,    alpha,
                               start_state,    n_steps,        seed};
        PythonWatch watch{py::none()};
        SolverResult result;
        {
            const py::gil_scoped_release unlocked;
            result = sarsa_learner ? sarsa(call, watch) : q_learning(call, watch);
        }
        return {array_of(std::move(result.value)), array_of(std::move(result.policy_idx)),
                result.n_iter};
    }

private:
    static PreparedModel prepare(const TransitionTable& table) {
        const py::gil_scoped_release unlocked;
        TransitionIndex index = build_transition_index(table);
        const auto n_states = static_cast<std::int32_t>(index.size());
        return PreparedModel(table, std::move(index), n_states);
    }

    Table table_;  // what the prepared model reads, kept alive with it
    PreparedModel model_;
};

}  // namespace
}  // namespace zelvane::engine

PYBIND11_MODULE(_engine, m) {
    using zelvane::engine::EngineModel;
    namespace py = pybind11;
    m.doc() = "The engine of zelvane_core: prepared models, swept without the interpreter lock.";
    py::class_<EngineModel>(m, "PreparedModel")
        .def(py::init<zelvane::engine::Table>(), py::arg("table"))
        .def_property_readonly("n_states", &EngineModel::n_states)
        .def("index", &EngineModel::index)
        .def("value_iteration", &EngineModel::value_iteration, py::arg("in_place"),
             py::arg("gamma"), py::arg("theta"), py::arg("v_init"), py::arg("max_iter"),
             py::arg("norm"), py::arg("threads"), py::arg("progress"))
        .def("policy_iteration", &EngineModel::policy_iteration, py::arg("gamma"), py::arg("theta"),
             py::arg("v_init"), py::arg("policy_init"), py::arg("max_iter"), py::arg("norm"))
        .def("evaluate_policy", &EngineModel::evaluate_policy, py::arg("in_place"),
             py::arg("actions"), py::arg("gamma"), py::arg("theta"), py::arg("v_init"),
             py::arg("max_iter"), py::arg("norm"), py::arg("threads"), py::arg("progress"))
        .def("action_values", &EngineModel::action_values, py::arg("values"), py::arg("gamma"))
        .def("learn", &EngineModel::learn, py::arg("sarsa"), py::arg("gamma"),
             py::arg("epsilon_min"), py::arg("alpha"), py::arg("start_state"), py::arg("n_steps"),
             py::arg("seed"));
}
