#include "calls.h"

#include <cmath>
#include <cstdint>
#include <format>
#include <limits>
#include <memory>
#include <utility>

#include "learning/learning.h"
#include "models.h"
#include "parallel/thread_team.h"
#include "planning/planning.h"
#include "planning/prepared/prepared_planners.h"
#include "planning/state_parts.h"

namespace zelvane::golden {
namespace {

using ModelPtr = std::shared_ptr<const Model>;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The planners take a compact copy of the model from 4 sweeps (value iteration) or
// 3 iterations (policy iteration) on; 2 stays below both.
constexpr std::int32_t few_sweeps = 2;

// The same text on every standard library: std::format leaves the sign of a NaN
// to be printed as the machine has it.
std::string text(double number) {
    if (std::isnan(number)) {
        return "nan";
    }
    return std::format("{}", number);
}

struct Planning {
    double gamma;
    double theta;
    std::int32_t max_iter;
    NormKind norm;
};

// Named starting values and policies, given once per model.
struct Start {
    std::string name;
    std::vector<double> values;
    std::vector<std::int32_t> positions;
};

enum class Planner { jacobi, gauss_seidel, policy_iteration };
constexpr Planner planners[] = {Planner::jacobi, Planner::gauss_seidel, Planner::policy_iteration};

// The planner's call over the model prepared once: the Jacobi sweeps in three parts,
// each on a thread, however few rows the model has.
SolverResult run_prepared(const Model& model, Planner planner, PlannerCall call,
                          const std::vector<std::int32_t>& positions) {
    static ThreadTeam team(3);
    const PreparedModel prepared(model.table(), model.index, model.n_states);
    const SweepParts parts(
        split_states(cumulative_work(model.index, model.n_states), 3, /*min_work=*/1), team);
    RunWatch& watch = unwatched();
    switch (planner) {
        case Planner::jacobi:
            return value_iteration(jacobi_sweeps, prepared, std::move(call), parts, watch).result;
        case Planner::gauss_seidel:
            return value_iteration(in_place_sweeps, prepared, std::move(call), parts, watch).result;
        default:
            return policy_iteration(prepared, std::move(call), positions, watch).result;
    }
}

class CallList {
public:
    void plan(const ModelPtr& model, Planner planner, const Planning& p, const Start& start) {
        const char* solver = planner == Planner::jacobi         ? "vi"
                             : planner == Planner::gauss_seidel ? "vigs"
                                                                : "pi";
        std::string name =
            std::format("{}/{}/gamma={},theta={},norm={},max_iter={},start={}", model->name, solver,
                        text(p.gamma), text(p.theta), p.norm, p.max_iter, start.name);
        const auto call_of = [](const Model& model, const Planning& p, const Start& start) {
            return PlannerCall{model.table(), model.index,  model.n_states, p.gamma,
                               p.theta,       start.values, p.max_iter,     p.norm};
        };
        calls_.push_back({std::move(name),
                          [model, planner, p, start, call_of] {
                              PlannerCall call = call_of(*model, p, start);
                              switch (planner) {
                                  case Planner::jacobi:
                                      return value_iteration_jacobi(std::move(call));
                                  case Planner::gauss_seidel:
                                      return value_iteration_gauss_seidel(std::move(call));
                                  default:
                                      return policy_iteration(std::move(call), start.positions);
                              }
                          },
                          [model, planner, p, start, call_of] {
                              return run_prepared(*model, planner, call_of(*model, p, start),
                                                  start.positions);
                          }});
    }

    // call is over the model, which the list keeps for it.
    void learn(const ModelPtr& model, bool sarsa_learner, const LearnerCall& call) {
        std::string name = std::format(
            "{}/{}/gamma={},epsilon_min={},alpha={},start_state={},n_steps={},seed={}", model->name,
            sarsa_learner ? "sarsa" : "qlearning", text(call.gamma), text(call.epsilon_min),
            text(call.alpha), call.start_state, call.n_steps, call.seed);
        calls_.push_back({std::move(name),
                          [model, sarsa_learner, call] {
                              return sarsa_learner ? sarsa(call) : q_learning(call);
                          },
                          {}});
    }

    std::vector<Call> take() { return std::move(calls_); }

private:
    std::vector<Call> calls_;
};

// A learner's call with the exploration floor, step size and start that most calls use.
LearnerCall usual_learning(const Model& model, double gamma, std::int32_t n_steps,
                           std::uint32_t seed) {
    return {model.table(), model.index, model.n_states, gamma, 0.1, 0.1, 0, n_steps, seed};
}

Start zeros(const Model& model) {
    const auto states = static_cast<std::size_t>(model.n_states);
    return {"zeros", std::vector<double>(states, 0.0), std::vector<std::int32_t>(states, 0)};
}

// Awkward values and a random action of every state.
Start random_start(const Model& model, std::uint32_t seed) {
    Draws draws(seed);
    Start start{"random", {}, {}};
    for (const std::vector<RowRange>& ranges : model.index) {
        start.values.push_back((draws.unit() - 0.5) * 10.0);
        start.positions.push_back(draws.below(static_cast<std::int32_t>(ranges.size())));
    }
    return start;
}

// The random start with a NaN, both infinities and -0.0 among its values.
Start edge_start(const Model& model, std::uint32_t seed) {
    Start start = random_start(model, seed);
    start.name = "edge_values";
    const double edges[] = {nan, inf, -inf, -0.0};
    for (std::size_t i = 0; i < std::size(edges) && i < start.values.size(); ++i) {
        start.values[3 * i % start.values.size()] = edges[i];
    }
    return start;
}

// The models that the examples and the benchmark solve, solved to convergence and
// cut short before the compact copy; the learners under two seeds.
void add_real_models(CallList& calls) {
    struct Real {
        ModelPtr planning;
        ModelPtr learning;
        double gamma;
    };
    const auto frozenlake_restarts = std::make_shared<const Model>(frozenlake(true));
    const Real models[] = {
        {std::make_shared<const Model>(frozenlake(false)), frozenlake_restarts, 0.99},
        {std::make_shared<const Model>(taxi()), nullptr, 0.95},
        {std::make_shared<const Model>(gridworld(4, 0.1)), nullptr, 0.95},
        {std::make_shared<const Model>(gridworld(10, 0.1)), nullptr, 0.95},
        {std::make_shared<const Model>(gridworld(7, 0.0)), nullptr, 0.95},
        {std::make_shared<const Model>(forest(50, 0.1)), nullptr, 0.95},
        {std::make_shared<const Model>(car_rental(5)), nullptr, 0.9},
    };
    for (const Real& real : models) {
        const Start start = zeros(*real.planning);
        for (const Planner planner : planners) {
            const std::int32_t converged = planner == Planner::policy_iteration ? 1000 : 100'000;
            for (const std::int32_t max_iter : {few_sweeps, converged}) {
                calls.plan(real.planning, planner, {real.gamma, 1e-8, max_iter, 1}, start);
            }
        }
        const ModelPtr& learning = real.learning ? real.learning : real.planning;
        for (const bool sarsa_learner : {false, true}) {
            for (const std::uint32_t seed : {1u, 2u}) {
                calls.learn(learning, sarsa_learner,
                            usual_learning(*learning, real.gamma, 20'000, seed));
            }
        }
    }
}

struct RandomCase {
    const char* name;
    RandomShape shape;
    bool learnable;  // no empty ranges
    bool every_norm_and_theta;
};

// Shapes that the planners' compact copy lays out in each of its ways: coded pairs,
// one reward per action or full rows; actions padded to one length (a wider table
// leaves room for the padding), grouped by length or taken one by one, or long ones
// summed in pairs. Then the same with edge cells.
constexpr RandomCase random_cases[] = {
    {"random_few_pairs", {12, 1, 4, 2, 3, RowNumbers::few_pairs, false}, true, true},
    {"random_wide_reward_per_action",
     {10, 1, 4, 1, 4, RowNumbers::reward_per_action, false, 3},
     true,
     false},
    {"random_wide_distinct", {10, 1, 4, 2, 3, RowNumbers::distinct, false, 3}, true, false},
    {"random_varying", {10, 1, 5, 1, 12, RowNumbers::distinct, false}, true, false},
    {"random_varying_reward_per_action",
     {10, 1, 5, 1, 12, RowNumbers::reward_per_action, false},
     true,
     false},
    {"random_long", {8, 1, 3, 16, 40, RowNumbers::distinct, false}, true, false},
    {"random_long_few_pairs", {8, 1, 3, 16, 40, RowNumbers::few_pairs, false}, true, false},
    {"random_long_reward_per_action",
     {8, 1, 3, 16, 40, RowNumbers::reward_per_action, false},
     true,
     false},
    {"random_edge_few_pairs", {24, 1, 4, 2, 3, RowNumbers::few_pairs, true}, true, false},
    {"random_edge_wide", {10, 1, 4, 0, 3, RowNumbers::distinct, true, 5}, false, true},
    {"random_edge_varying", {10, 1, 5, 0, 12, RowNumbers::distinct, true}, false, true},
    {"random_edge_long", {8, 1, 3, 16, 30, RowNumbers::reward_per_action, true}, false, false},
};

constexpr double edge_gammas[] = {0.0, 0.9, 1.0, 1.5, -0.5, inf, -inf, nan};
constexpr double edge_thetas[] = {1e-3, 10.0, 0.0, -1.0, nan};
constexpr NormKind norms[] = {0, 1, 2};
constexpr std::uint32_t seeds[] = {0u, 1u, 7u, 4294967295u};

void add_random_models(CallList& calls) {
    std::uint32_t seed = 2024;
    for (const RandomCase& c : random_cases) {
        const auto model = std::make_shared<const Model>(random_model(c.name, ++seed, c.shape));
        const Start start = random_start(*model, seed);
        // Every gamma over the compact copy, whose layout differs from shape to shape.
        // Below its threshold the sweeps read the table in place in the same way
        // whatever the shape: every gamma there on the edge models only.
        for (const Planner planner : planners) {
            for (const double gamma : edge_gammas) {
                calls.plan(model, planner, {gamma, 1e-6, 30, 1}, start);
                if (c.shape.edge_cells || gamma == 0.9) {
                    calls.plan(model, planner, {gamma, 1e-6, few_sweeps, 1}, start);
                }
            }
            // Policy iteration copies the model from 3 iterations on, value
            // iteration not.
            calls.plan(model, planner, {0.9, 1e-6, 3, 1}, start);
        }
        if (c.every_norm_and_theta) {
            for (const Planner planner : planners) {
                for (const NormKind norm : norms) {
                    for (const double theta : edge_thetas) {
                        calls.plan(model, planner, {0.9, theta, 30, norm}, start);
                    }
                }
            }
        }
        if (c.shape.edge_cells) {
            const Start edges = edge_start(*model, seed);
            for (const Planner planner : planners) {
                for (const std::int32_t max_iter : {few_sweeps, 30}) {
                    calls.plan(model, planner, {0.9, 1e-6, max_iter, 1}, edges);
                }
            }
        }
        if (c.learnable) {
            for (const bool sarsa_learner : {false, true}) {
                for (const std::uint32_t learning_seed : seeds) {
                    calls.learn(model, sarsa_learner,
                                usual_learning(*model, 0.9, 3000, learning_seed));
                }
            }
        }
    }
}

// Arguments at their edges, on one model each: a sweep cap of 0 or below still
// sweeps once; the learners' numbers may be anything.
void add_edge_arguments(CallList& calls) {
    const auto planning = std::make_shared<const Model>(
        random_model("random_edge_caps", 3001, {10, 1, 4, 0, 6, RowNumbers::distinct, true}));
    const Start start = random_start(*planning, 3001);
    for (const Planner planner : planners) {
        for (const std::int32_t max_iter : {0, -5}) {
            calls.plan(planning, planner, {0.9, 1e-6, max_iter, 1}, start);
        }
    }
    const auto learning = std::make_shared<const Model>(
        random_model("random_edge_learning", 3002, {10, 1, 4, 1, 5, RowNumbers::distinct, true}));
    const LearnerCall usual = usual_learning(*learning, 0.9, 2000, 5);
    const auto with = [&](auto change) {
        LearnerCall l = usual;
        change(l);
        return l;
    };
    const LearnerCall cases[] = {
        with([](LearnerCall& l) { l.gamma = inf; }),
        with([](LearnerCall& l) { l.gamma = nan; }),
        with([](LearnerCall& l) { l.gamma = 1.5; }),
        with([](LearnerCall& l) { l.gamma = -0.0; }),
        with([](LearnerCall& l) { l.epsilon_min = 0.0; }),
        with([](LearnerCall& l) { l.epsilon_min = 1.0; }),
        with([](LearnerCall& l) { l.epsilon_min = nan; }),
        with([](LearnerCall& l) { l.alpha = 1.0; }),
        with([](LearnerCall& l) { l.alpha = nan; }),
        with([](LearnerCall& l) { l.start_state = 9; }),
        with([](LearnerCall& l) { l.n_steps = 0; }),
        with([](LearnerCall& l) { l.n_steps = 1; }),
    };
    for (const bool sarsa_learner : {false, true}) {
        for (const LearnerCall& l : cases) {
            calls.learn(learning, sarsa_learner, l);
        }
    }
}

}  // namespace

std::vector<Call> golden_calls() {
    CallList calls;
    add_real_models(calls);
    add_random_models(calls);
    add_edge_arguments(calls);
    return calls.take();
}

}  // namespace zelvane::golden
