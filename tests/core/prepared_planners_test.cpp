// The planners over a prepared model held against the module's calls with the same
// arguments, bit for bit (any NaN matches any NaN): random models whose cells, gamma,
// theta and starting values are drawn from all doubles, Jacobi sweeps split into 1, 2,
// 3 and 7 parts on a team of as many threads, both sweep orders, every norm, calls
// that read the table in place and calls that plan a copy, on a model prepared for the
// one call and on one that earlier calls of either order left their copies in. Policy
// evaluation is held against value iteration over the index cut down to the policy's
// actions, action values against a plain backup; calls from several threads share a
// model. ThreadSanitizer runs these (make check-sanitize).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <format>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "model/run_watch.h"
#include "model_fixture.h"
#include "parallel/thread_team.h"
#include "planning/planning.h"
#include "planning/prepared/prepared_model.h"
#include "planning/prepared/prepared_planners.h"
#include "planning/state_parts.h"
#include "random_models.h"
#include "reference_loops.h"
#include "refusal.h"

namespace zelvane {
namespace {

using testing::any_double;
using testing::Model;
using testing::refusal;
using testing::RowNumbers;
using testing::StoredTable;

constexpr std::size_t thread_counts[] = {1, 2, 3, 7};

// A team for each thread count, and the states of a model split into as many parts
// however little work each part holds.
class Teams {
public:
    Teams() {
        for (const std::size_t threads : thread_counts) {
            teams_.push_back(std::make_unique<ThreadTeam>(threads));
        }
    }

    SweepParts parts(std::size_t threads, const PreparedModel& model) {
        for (const auto& team : teams_) {
            if (team->size() == threads) {
                return {split_states(cumulative_work(model.index(), model.n_states()), threads,
                                     /*min_work=*/1),
                        *team};
            }
        }
        throw std::logic_error("no team of that size");
    }

private:
    std::vector<std::unique_ptr<ThreadTeam>> teams_;
};

// Sweeps in place run on the calling thread whatever parts they are given: one count
// shows it.
std::vector<std::size_t> threads_of(SweepOrder order) {
    if (order == SweepOrder::in_place) {
        return {7};
    }
    return {std::begin(thread_counts), std::end(thread_counts)};
}

// The kind of model that every_copy_layout_test draws: cells from all doubles, empty
// and long actions, repeated runs, extra columns, a made-up index when asked, stored
// in each table layout in turn.
Model any_model(std::mt19937& random, int trial, bool made_up_index) {
    return testing::random_model(random,
                                 {.max_actions = 4,
                                  .max_successors = 7,
                                  .empty_ranges = true,
                                  .special_values = false,
                                  .numbers = testing::numbers_of(trial),
                                  .any_doubles = true,
                                  .extra_columns = static_cast<std::int64_t>(random() % 2),
                                  .long_actions = trial % 4 == 0,
                                  .repeated_runs = true,
                                  .made_up_index = made_up_index,
                                  .min_states = 8},
                                 /*max_states=*/30);
}

const testing::Layout& layout_of(int trial) {
    return testing::layouts[static_cast<std::size_t>(trial) % std::size(testing::layouts)];
}

// A trial's model, stored in the trial's layout, and a model prepared over it that
// every call of the trial runs on.
struct TrialModel {
    TrialModel(std::mt19937& random, int trial, bool made_up_index)
        : model(any_model(random, trial, made_up_index)),
          table(model.cells, model.columns, layout_of(trial)),
          prepared(fresh()) {}

    // A model prepared over the table that no call has run on yet.
    PreparedModel fresh() const { return PreparedModel(table.view, model.index, model.n_states); }

    Model model;
    StoredTable table;
    PreparedModel prepared;
};

// Theta from all doubles, or one that never stops a run early.
double any_theta(std::mt19937& random) {
    return random() % 2 == 0 ? -1.0 : any_double(random);
}

// Few sweeps, which read the table in place, and 32 or more, which plan a copy of
// any loop on a model in the cache.
std::vector<std::int32_t> sweep_caps(std::mt19937& random) {
    return {1 + static_cast<std::int32_t>(random() % 4),
            32 + static_cast<std::int32_t>(random() % 9)};
}

// The calls of a trial, until one fails: a gamma for each norm, so that the copies
// that the kept model made at one gamma meet the calls at others, infinite and NaN
// among them, and each sweep cap.
template <class Check>
void for_each_call(std::mt19937& random, const PreparedModel& kept, double theta,
                   const std::vector<double>& v_init, Check check) {
    for (const NormKind norm : {0, 1, 2}) {
        const double gamma = any_double(random);
        for (const std::int32_t max_iter : sweep_caps(random)) {
            check(kept.call(gamma, theta, v_init, max_iter, norm));
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
    }
}

SolverResult module_call(SweepOrder order, const PlannerCall& call) {
    return order == SweepOrder::jacobi ? value_iteration_jacobi(call)
                                       : value_iteration_gauss_seidel(call);
}

PlannedResult prepared_call(SweepOrder order, const PreparedModel& model, const PlannerCall& call,
                            const SweepParts& parts, RunWatch& watch = unwatched()) {
    return order == SweepOrder::jacobi
               ? value_iteration(jacobi_sweeps, model, call, parts, watch)
               : value_iteration(in_place_sweeps, model, call, parts, watch);
}

const char* name_of(SweepOrder order) {
    return order == SweepOrder::jacobi ? "jacobi" : "in place";
}

std::string where(int trial, SweepOrder order, const PlannerCall& call, std::size_t threads) {
    return std::format("trial {}, {}, gamma {}, theta {}, norm {}, max_iter {}, {} threads", trial,
                       name_of(order), call.gamma, call.theta, call.norm, call.max_iter, threads);
}

// A vector compared as a result's values.
std::string values_difference(const std::vector<double>& a, const std::vector<double>& b) {
    return reference::first_difference({a, {}, 0}, {b, {}, 0});
}

TEST(PreparedPlanners, ValueIterationGivesTheBitsOfTheModulesCalls) {
    std::mt19937 random(20270301);
    Teams teams;
    for (int trial = 0; trial < 48; ++trial) {
        // Its prepared model holds the copies that the calls before made for either order.
        const TrialModel drawn(random, trial, /*made_up_index=*/trial % 2 == 1);
        const Model& model = drawn.model;
        const PreparedModel& kept = drawn.prepared;
        const double theta = any_theta(random);
        const std::vector<double> v_init = testing::any_values(random, model.n_states);
        for_each_call(random, kept, theta, v_init, [&](const PlannerCall& call) {
            for (const SweepOrder order : {SweepOrder::jacobi, SweepOrder::in_place}) {
                const SolverResult expected = module_call(order, call);
                for (const std::size_t threads : threads_of(order)) {
                    const std::string at = where(trial, order, call, threads);
                    // A model prepared for this call copies as the module's call does;
                    // its second call sweeps what the first left.
                    const PreparedModel fresh = drawn.fresh();
                    const SweepParts parts = teams.parts(threads, fresh);
                    for (int repeat = 0; repeat < 2; ++repeat) {
                        testing::expect_same_bits(prepared_call(order, fresh, call, parts).result,
                                                  expected,
                                                  at + ", call " + std::to_string(repeat + 1));
                    }
                    testing::expect_same_bits(
                        prepared_call(order, kept, call, teams.parts(threads, kept)).result,
                        expected, at + ", kept model");
                }
            }
        });
        if (HasFailure()) {
            return;
        }
    }
}

TEST(PreparedPlanners, PolicyIterationGivesTheBitsOfTheModulesCall) {
    std::mt19937 random(20270302);
    for (int trial = 0; trial < 120; ++trial) {
        const TrialModel drawn(random, trial, /*made_up_index=*/false);
        const Model& model = drawn.model;
        const PreparedModel& kept = drawn.prepared;
        const double theta = any_theta(random);
        // On odd trials, values and positions past the states, which policy iteration
        // gives back as they were: the first of them infinite, which a sum that read it
        // would show.
        const std::int32_t extra = trial % 2 == 0 ? 0 : 3;
        std::vector<double> v_init = testing::any_values(random, model.n_states + extra);
        std::vector<std::int32_t> policy = testing::random_policy(random, model);
        if (extra > 0) {
            v_init[static_cast<std::size_t>(model.n_states)] = testing::inf;
            policy.insert(policy.end(), {-1, 7, 0});
        }
        for_each_call(random, kept, theta, v_init, [&](const PlannerCall& call) {
            const SolverResult expected = zelvane::policy_iteration(call, policy);
            const std::string at = where(trial, SweepOrder::in_place, call, 1);
            const PreparedModel fresh = drawn.fresh();
            for (int repeat = 0; repeat < 2; ++repeat) {
                testing::expect_same_bits(policy_iteration(fresh, call, policy, unwatched()).result,
                                          expected, at + ", call " + std::to_string(repeat + 1));
            }
            testing::expect_same_bits(policy_iteration(kept, call, policy, unwatched()).result,
                                      expected, at + ", kept model");
        });
        if (HasFailure()) {
            return;
        }
    }
}

// The index with only the policy's action of each state.
TransitionIndex cut_to(const TransitionIndex& index, const std::vector<std::int32_t>& positions) {
    TransitionIndex cut;
    for (std::size_t state = 0; state < positions.size(); ++state) {
        cut.push_back({index[state][static_cast<std::size_t>(positions[state])]});
    }
    return cut;
}

TEST(PreparedPlanners, PolicyEvaluationIsValueIterationOverThePolicysActions) {
    std::mt19937 random(20270303);
    Teams teams;
    for (int trial = 0; trial < 48; ++trial) {
        const TrialModel drawn(random, trial, /*made_up_index=*/false);
        const Model& model = drawn.model;
        const PreparedModel& kept = drawn.prepared;
        const std::vector<std::int32_t> policy = testing::random_policy(random, model);
        const TransitionIndex cut = cut_to(model.index, policy);
        const double theta = any_theta(random);
        const std::vector<double> v_init = testing::any_values(random, model.n_states);
        for_each_call(random, kept, theta, v_init, [&](const PlannerCall& call) {
            for (const SweepOrder order : {SweepOrder::jacobi, SweepOrder::in_place}) {
                const SolverResult expected =
                    module_call(order, {drawn.table.view, cut, model.n_states, call.gamma,
                                        call.theta, v_init, call.max_iter, call.norm});
                for (const std::size_t threads : threads_of(order)) {
                    const std::string at = where(trial, order, call, threads);
                    const PreparedModel fresh = drawn.fresh();
                    for (const PreparedModel* prepared : {&fresh, &fresh, &kept}) {
                        const SweepParts parts = teams.parts(threads, *prepared);
                        const PlannedResult evaluated =
                            order == SweepOrder::jacobi
                                ? evaluate_policy(jacobi_sweeps, *prepared, call, policy, parts,
                                                  unwatched())
                                : evaluate_policy(in_place_sweeps, *prepared, call, policy, parts,
                                                  unwatched());
                        testing::expect_same_bits(evaluated.result, expected,
                                                  at + (prepared == &kept ? ", kept" : ""));
                    }
                }
            }
        });
        if (HasFailure()) {
            return;
        }
    }
}

// Each action's backup: over its rows in order, from +0.0.
std::vector<double> plain_backups(const Model& model, const std::vector<double>& values,
                                  double gamma) {
    const reference::Table plain{model.cells.data(), model.columns};
    std::vector<double> q;
    for (std::size_t state = 0; state < static_cast<std::size_t>(model.n_states); ++state) {
        for (const RowRange range : model.index[state]) {
            q.push_back(reference::action_value(plain, range, values, gamma));
        }
    }
    return q;
}

// On a model that reads its table, and on one whose copies earlier calls made for
// both orders, at their gamma and at others.
TEST(PreparedPlanners, ActionValuesArePlainBackups) {
    std::mt19937 random(20270304);
    for (int trial = 0; trial < 200; ++trial) {
        const TrialModel drawn(random, trial, /*made_up_index=*/trial % 2 == 1);
        const Model& model = drawn.model;
        const PreparedModel& prepared = drawn.prepared;
        const SweepParts one_part(static_cast<std::size_t>(model.n_states));
        const double copy_gamma = trial % 3 == 0 ? any_double(random) : 0.9;
        static constexpr double non_finite[] = {testing::inf, -testing::inf, testing::nan};
        for (int round = 0; round < 2; ++round) {
            for (const double gamma : {copy_gamma, any_double(random), non_finite[trial % 3]}) {
                const std::vector<double> values = testing::any_values(random, model.n_states);
                EXPECT_EQ(values_difference(action_values(prepared, values, gamma),
                                            plain_backups(model, values, gamma)),
                          "")
                    << "trial " << trial << ", round " << round << ", gamma " << gamma;
            }
            // The calls that copy the model for both orders at copy_gamma.
            const std::vector<double> zeros(static_cast<std::size_t>(model.n_states), 0.0);
            for (const SweepOrder order : {SweepOrder::jacobi, SweepOrder::in_place}) {
                prepared_call(order, prepared, prepared.call(copy_gamma, -1.0, zeros, 40, 1),
                              one_part);
            }
            if (HasFailure()) {
                return;
            }
        }
    }
}

// A table whose rewards a test changes after preparing a model over it. A prepared
// model's caller keeps the table as it was; these tests change it to tell the calls
// that read a copy, which keeps the rewards as they were copied, from the calls that
// read the table.
class ChangingTable {
public:
    ChangingTable(std::vector<double> cells, std::int64_t columns)
        : cells_(std::move(cells)), original_(cells_), columns_(columns) {}

    TransitionTable view() const {
        constexpr auto cell = static_cast<std::int64_t>(sizeof(double));
        return {reinterpret_cast<const std::byte*>(cells_.data()),
                static_cast<std::int64_t>(cells_.size()) / columns_, columns_, columns_ * cell,
                cell};
    }
    void change_rewards() {
        for (std::size_t at = reward_column; at < cells_.size();
             at += static_cast<std::size_t>(columns_)) {
            cells_[at] += 1.0;
        }
    }
    void restore() { std::ranges::copy(original_, cells_.begin()); }

private:
    std::vector<double> cells_;
    std::vector<double> original_;
    std::int64_t columns_;
};

// A small model of 20 states with 2 actions each. Its few pairs are coded, which
// leaves room in the copy's budget to pad the actions to a fixed length: a layout that
// serves both orders at a finite gamma. Distinct numbers on every row take the full
// format, which only fits unpadded, in a layout for each order.
Model small_model(std::mt19937& random, RowNumbers numbers) {
    return testing::random_model(random,
                                 {.max_actions = 2,
                                  .max_successors = 3,
                                  .empty_ranges = false,
                                  .special_values = false,
                                  .numbers = numbers,
                                  .same_actions = 2,
                                  .min_states = 20},
                                 /*max_states=*/20);
}

struct ProbedModel {
    const char* name;
    RowNumbers numbers;
    bool one_copy_for_both_orders;
};

// The calls of a prepared model over a ChangingTable, against the module's calls over
// the table as it is now or as it was when copied.
class CopyProbe : public ::testing::TestWithParam<ProbedModel> {
protected:
    CopyProbe()
        : random_(20270305),
          model_(small_model(random_, GetParam().numbers)),
          table_(model_.cells, model_.columns),
          prepared_(table_.view(), model_.index, model_.n_states),
          v_init_(testing::random_values(random_, model_.n_states)),
          team_(3),
          parts_(split_states(cumulative_work(model_.index, model_.n_states), 3, 1), team_) {}

    PlannerCall call(std::int32_t max_iter) const {
        return {table_.view(), model_.index, model_.n_states, 0.9, -1.0, v_init_, max_iter, 1};
    }
    SolverResult prepared(SweepOrder order, std::int32_t max_iter) {
        return prepared_call(order, prepared_, call(max_iter), parts_).result;
    }
    SolverResult module(SweepOrder order, std::int32_t max_iter) const {
        return module_call(order, call(max_iter));
    }

    std::mt19937 random_;
    Model model_;
    ChangingTable table_;
    PreparedModel prepared_;
    std::vector<double> v_init_;
    ThreadTeam team_;
    SweepParts parts_;
};

// The copy is made by the call that brings the sweeps that the model's calls planned
// to 32, of the table as it is then, and kept for every later call, and for action
// values; calls of the other order sweep it where its layout serves them, and make a
// copy of their own, once they plan enough sweeps, where it does not.
TEST_P(CopyProbe, CopiedOnceEnoughSweepsArePlannedAndKept) {
    using enum SweepOrder;
    table_.change_rewards();
    const SolverResult changed_jacobi_1 = module(jacobi, 1);
    const SolverResult changed_in_place_1 = module(in_place, 1);
    const SolverResult changed_in_place_40 = module(in_place, 40);
    table_.restore();
    ASSERT_NE(reference::first_difference(module(jacobi, 1), changed_jacobi_1), "")
        << "changing the rewards must change the values";

    // Calls that plan 6 sweeps in all read the table.
    testing::expect_same_bits(prepared(jacobi, 2), module(jacobi, 2), "2 sweeps");
    testing::expect_same_bits(prepared(jacobi, 3), module(jacobi, 3), "3 more");
    table_.change_rewards();
    testing::expect_same_bits(prepared(jacobi, 1), changed_jacobi_1, "1 more, table changed");
    table_.restore();

    // The call that brings them to 32 copies the table as it is.
    testing::expect_same_bits(prepared(jacobi, 26), module(jacobi, 26), "26 more");
    const SolverResult copied_jacobi_1 = module(jacobi, 1);
    const SolverResult copied_jacobi_40 = module(jacobi, 40);
    const SolverResult copied_in_place_40 = module(in_place, 40);
    const std::vector<double> values = testing::random_values(random_, model_.n_states);
    const std::vector<double> copied_backups = plain_backups(model_, values, 0.9);
    table_.change_rewards();
    testing::expect_same_bits(prepared(jacobi, 1), copied_jacobi_1, "copied, 1 sweep");
    testing::expect_same_bits(prepared(jacobi, 40), copied_jacobi_40, "copied, 40 sweeps");
    EXPECT_EQ(values_difference(action_values(prepared_, values, 0.9), copied_backups), "");

    // In place, a call of few sweeps reads the table; one of many sweeps the Jacobi
    // copy, or a copy of the table as it is now.
    testing::expect_same_bits(prepared(in_place, 1), changed_in_place_1, "in place, 1 sweep");
    testing::expect_same_bits(
        prepared(in_place, 40),
        GetParam().one_copy_for_both_orders ? copied_in_place_40 : changed_in_place_40,
        "in place, 40 sweeps");
}

INSTANTIATE_TEST_SUITE_P(PreparedModel, CopyProbe,
                         ::testing::Values(ProbedModel{"padded", RowNumbers::few_pairs, true},
                                           ProbedModel{"unpadded", RowNumbers::distinct, false}),
                         [](const ::testing::TestParamInfo<ProbedModel>& info) {
                             return info.param.name;
                         });

// Calls from several threads at once on one model, each with a team of its own, as
// callers that share a model without a lock make them: the copies and the splits they
// ask for at the same time are made once, and every call gives the module's bits.
TEST(PreparedModel, CallsFromSeveralThreadsAtOnce) {
    std::mt19937 random(20270308);
    constexpr int callers = 4;
    for (int trial = 0; trial < 12; ++trial) {
        const TrialModel drawn(random, trial, /*made_up_index=*/false);
        const Model& model = drawn.model;
        const PreparedModel& prepared = drawn.prepared;
        const double gamma = trial % 2 == 0 ? 0.9 : any_double(random);
        const std::vector<double> v_init = testing::any_values(random, model.n_states);
        std::vector<std::string> differences(callers);
        std::vector<std::thread> threads;
        for (int caller = 0; caller < callers; ++caller) {
            threads.emplace_back([&, caller] {
                ThreadTeam team(2);
                const SweepOrder order =
                    caller % 2 == 0 ? SweepOrder::jacobi : SweepOrder::in_place;
                const PlannerCall call =
                    prepared.call(gamma, -1.0, v_init, 32 + caller, caller % 3);
                // The model's own split, which it makes at the first call, covers the
                // states; the sweeps take two parts however small the model.
                const std::vector<StateRange> split = prepared.split(2);
                std::string& difference = differences[static_cast<std::size_t>(caller)];
                if (split.front().first != 0 ||
                    split.back().end != static_cast<std::size_t>(model.n_states)) {
                    difference = "the model's split does not cover the states";
                    return;
                }
                const SweepParts parts(
                    split_states(cumulative_work(model.index, model.n_states), 2, 1), team);
                difference = reference::first_difference(
                    prepared_call(order, prepared, call, parts).result, module_call(order, call));
                if (difference.empty()) {
                    difference = values_difference(action_values(prepared, v_init, gamma),
                                                   plain_backups(model, v_init, gamma));
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (int caller = 0; caller < callers; ++caller) {
            EXPECT_EQ(differences[static_cast<std::size_t>(caller)], "")
                << "trial " << trial << ", caller " << caller;
        }
    }
}

struct Stopped {};

// What a watch saw after each sweep, and on which thread; it throws Stopped at the
// sweep it is told to.
class RecordingWatch final : public RunWatch {
public:
    explicit RecordingWatch(std::size_t throw_at = 0) : throw_at_(throw_at) {}

    void after_sweep(std::int32_t count, double change) override {
        sweeps.push_back(count);
        changes.push_back(change);
        threads.push_back(std::this_thread::get_id());
        if (changes.size() == throw_at_) {
            throw Stopped{};
        }
    }
    void after_steps(std::int64_t) override {}

    std::vector<std::int32_t> sweeps;
    std::vector<double> changes;
    std::vector<std::thread::id> threads;

private:
    std::size_t throw_at_;
};

// The change that the watch sees after each sweep, and that a run returns for its last,
// is the stopping test's distance from the values of the sweep before, measured in
// parts or not.
TEST(PreparedPlanners, ChangesAreTheStoppingTestsDistances) {
    std::mt19937 random(20270306);
    Teams teams;
    constexpr std::int32_t sweeps = 6;
    for (int trial = 0; trial < 24; ++trial) {
        const TrialModel drawn(random, trial, /*made_up_index=*/trial % 2 == 1);
        const Model& model = drawn.model;
        const PreparedModel& prepared = drawn.prepared;
        const std::vector<double> v_init = testing::any_values(random, model.n_states);
        for (const NormKind norm : {0, 1, 2}) {
            const double gamma = any_double(random);
            for (const SweepOrder order : {SweepOrder::jacobi, SweepOrder::in_place}) {
                std::vector<std::vector<double>> after = {v_init};
                for (std::int32_t count = 1; count <= sweeps; ++count) {
                    after.push_back(
                        module_call(order, prepared.call(gamma, -1.0, v_init, count, norm)).value);
                }
                std::vector<double> distances;
                for (std::size_t count = 1; count < after.size(); ++count) {
                    distances.push_back(distance(norm, after[count], after[count - 1]));
                }
                for (const std::size_t threads : thread_counts) {
                    RecordingWatch watch;
                    const PlannedResult run = prepared_call(
                        order, prepared, prepared.call(gamma, -1.0, v_init, sweeps, norm),
                        teams.parts(threads, prepared), watch);
                    const std::string at = "trial " + std::to_string(trial) + ", " +
                                           name_of(order) + ", norm " + std::to_string(norm) +
                                           ", " + std::to_string(threads) + " threads";
                    EXPECT_EQ(watch.sweeps, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6})) << at;
                    EXPECT_EQ(values_difference(watch.changes, distances), "") << at;
                    EXPECT_EQ(values_difference({run.last_change}, {distances.back()}), "") << at;
                }
            }
            if (HasFailure()) {
                return;
            }
        }
    }
}

// A watch that throws ends the run with its exception on the calling thread, between
// sweeps, when the team's threads are idle: the next run on the team and the model
// gives the module's bits, and the team may be destroyed right after a run that threw.
TEST(PreparedPlanners, AWatchThatThrowsEndsTheRun) {
    std::mt19937 random(20270307);
    const Model model = small_model(random, RowNumbers::few_pairs);
    const StoredTable table(model.cells, model.columns, testing::row_major);
    const PreparedModel prepared(table.view, model.index, model.n_states);
    const std::vector<double> v_init = testing::random_values(random, model.n_states);
    const std::vector<std::int32_t> policy = testing::random_policy(random, model);
    const TransitionIndex cut = cut_to(model.index, policy);
    const PlannerCall call = prepared.call(0.9, -1.0, v_init, /*max_iter=*/40, /*norm=*/1);
    const PlannerCall cut_call{table.view, cut, model.n_states, 0.9, -1.0, v_init, 40, 1};
    struct Planner {
        const char* name;
        std::function<PlannedResult(const SweepParts&, RunWatch&)> run;
        SolverResult expected;
    };
    const Planner planners[] = {
        {"jacobi",
         [&](const SweepParts& parts, RunWatch& watch) {
             return value_iteration(jacobi_sweeps, prepared, call, parts, watch);
         },
         value_iteration_jacobi(call)},
        {"in place",
         [&](const SweepParts& parts, RunWatch& watch) {
             return value_iteration(in_place_sweeps, prepared, call, parts, watch);
         },
         value_iteration_gauss_seidel(call)},
        {"policy evaluation",
         [&](const SweepParts& parts, RunWatch& watch) {
             return evaluate_policy(jacobi_sweeps, prepared, call, policy, parts, watch);
         },
         value_iteration_jacobi(cut_call)},
        {"policy iteration",
         [&](const SweepParts&, RunWatch& watch) {
             return policy_iteration(prepared, call, policy, watch);
         },
         zelvane::policy_iteration(call, policy)},
    };
    for (const Planner& planner : planners) {
        for (const std::size_t threads : thread_counts) {
            const std::string at =
                std::string(planner.name) + ", " + std::to_string(threads) + " threads";
            ThreadTeam team(threads);
            const SweepParts parts(
                split_states(cumulative_work(model.index, model.n_states), threads, 1), team);
            RecordingWatch watch(/*throw_at=*/5);
            EXPECT_THROW(planner.run(parts, watch), Stopped) << at;
            EXPECT_EQ(watch.changes.size(), 5) << at;
            for (const std::thread::id thread : watch.threads) {
                EXPECT_EQ(thread, std::this_thread::get_id()) << at;
            }
            testing::expect_same_bits(planner.run(parts, unwatched()).result, planner.expected, at);
            RecordingWatch last(/*throw_at=*/3);
            EXPECT_THROW(planner.run(parts, last), Stopped) << at;
        }
    }
}

// A model is checked when it is prepared, with the messages of the module's calls; a
// call's own arguments are checked as the module's calls check them.
TEST(PreparedModel, RefusesWhatTheModulesCallsRefuse) {
    using testing::nan;
    struct Case {
        const char* name;
        std::vector<std::vector<double>> rows;
        TransitionIndex index;
        std::int32_t n_states;
    };
    const Case cases[] = {
        {"next state outside", {{0, 0, 2, 1, 0}}, {{{0, 1}}}, 1},
        {"fractional next state outside", {{0, 0, -0.5, 1, 0}, {0, 0, 1.5, 1, 0}}, {{{0, 2}}}, 1},
        {"label not an integer", {{0, nan, 0, 1, 0}}, {{{0, 1}}}, 1},
        {"range past the table", {{0, 0, 0, 1, 0}}, {{{0, 2}}}, 1},
        {"range before the table", {{0, 0, 0, 1, 0}}, {{{-1, 1}}}, 1},
        {"empty range past the table", {{0, 0, 0, 1, 0}}, {{{1, 1}}}, 1},
        {"index shorter than the states", {{0, 0, 0, 1, 0}}, {{{0, 1}}}, 2},
        {"four columns", {{0, 0, 0, 1}}, {{{0, 1}}}, 1},
        {"negative state count", {{0, 0, 0, 1, 0}}, {{{0, 1}}}, -1},
    };
    for (const Case& c : cases) {
        const StoredTable table = testing::store(c.rows);
        const std::vector<double> v_init(static_cast<std::size_t>(std::max(c.n_states, 0)), 0.0);
        const std::string module = refusal([&] {
            return value_iteration_jacobi(
                {table.view, c.index, c.n_states, 0.9, 0.0, v_init, 1, 1});
        });
        EXPECT_NE(module, "") << c.name;
        EXPECT_EQ(refusal([&] { return PreparedModel(table.view, c.index, c.n_states); }), module)
            << c.name;
    }

    const testing::OneStateLoop loop;
    const PreparedModel prepared(loop.table.view, loop.index, 1);
    const SweepParts one_part(1);
    const PlannerCall two_values = prepared.call(0.9, 0.0, {0.0, 0.0}, 1, 1);
    EXPECT_EQ(
        refusal([&] { return prepared_call(SweepOrder::jacobi, prepared, two_values, one_part); }),
        refusal([&] { return value_iteration_jacobi(two_values); }));
    EXPECT_EQ(refusal([&] {
                  return prepared_call(SweepOrder::in_place, prepared, two_values, one_part);
              }),
              refusal([&] { return value_iteration_gauss_seidel(two_values); }));
    const PlannerCall one_value = prepared.call(0.9, 0.0, {0.0}, 1, 1);
    for (const std::vector<std::int32_t>& policy :
         {std::vector<std::int32_t>{}, std::vector<std::int32_t>{1},
          std::vector<std::int32_t>{-1}}) {
        EXPECT_EQ(
            refusal([&] { return policy_iteration(prepared, one_value, policy, unwatched()); }),
            refusal([&] { return zelvane::policy_iteration(one_value, policy); }));
    }
    EXPECT_EQ(refusal([&] {
                  return evaluate_policy(jacobi_sweeps, prepared, one_value, {0, 0}, one_part,
                                         unwatched());
              }),
              "actions has 2 entries; a policy needs one per state, n_states = 1");
    EXPECT_EQ(refusal([&] {
                  return evaluate_policy(in_place_sweeps, prepared, one_value, {1}, one_part,
                                         unwatched());
              }),
              "actions[0] = 1 is not an action position of state 0, which has 1 action(s)");
    EXPECT_EQ(refusal([&] { return action_values(prepared, {0.0, 0.0}, 0.9); }),
              "values has 2 entries; the model has n_states = 1");
}

}  // namespace
}  // namespace zelvane
