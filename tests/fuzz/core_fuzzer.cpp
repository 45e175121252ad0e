// libFuzzer target for the core. It decodes arbitrary bytes into a transition
// table (any shape, byte strides and alignment; NaN, infinities and huge values in
// every cell), a transition index (any ranges: reversed, empty, negative, outside
// the table), vectors and scalars, then calls every entry point twice.
//
// A call may return or refuse its input with std::invalid_argument or
// std::length_error. Anything else stops the run: a read outside the table or a
// vector (the table's storage spans exactly its cells, so a sanitizer sees any
// read past them), undefined behaviour, another exception, an allocation beyond
// the fuzzer's limit, or a second call whose result differs in a single bit. The
// planners sweep the compact copy that the input chooses (planned, none, or any one
// layout), and what they return must be the bits of the plain reference loops over a
// contiguous copy of the table. A forced fixed_length copy of an index whose states
// have the same number of actions runs the sweeps compiled for that shape.
//
// The same planner runs also go through a model prepared once (planning/
// prepared_model.h), their Jacobi sweeps in 1 to 4 parts on a team of threads, each
// run twice on the same model. Each must refuse what the module's call with the same
// arguments refuses, or give its bits: value iteration with the change that its
// stopping test measured last, policy evaluation the bits of value iteration over the
// index cut down to the policy's actions, action values the plain backups.
//
// Sweep caps and step counts are kept small so that every input runs in
// milliseconds; each loop's cost is linear in them.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "learning/learning.h"
#include "model/run_watch.h"
#include "model/transition_table.h"
#include "parallel/thread_team.h"
#include "planners_against_reference.h"
#include "planning/distances.h"
#include "planning/planners_with_copy.h"
#include "planning/prepared/prepared_model.h"
#include "planning/prepared/prepared_planners.h"
#include "planning/state_parts.h"

namespace {

namespace reference = zelvane::reference;
using zelvane::CopyChoice;
using zelvane::CopyLayout;
using zelvane::RowRange;
using zelvane::SolverResult;
using zelvane::TransitionIndex;
using zelvane::TransitionTable;

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

double consume_number(FuzzedDataProvider& input) {
    static constexpr double special[] = {0.0,           -0.0,
                                         0.5,           1.0,
                                         2.9,           -0.7,
                                         nan,           infinity,
                                         -infinity,     1e300,
                                         -1e300,        2147483647.0,
                                         2147483648.0,  -2147483648.0,
                                         -2147483649.0, std::numeric_limits<double>::denorm_min(),
                                         1e-300,        0.1};
    switch (input.ConsumeIntegralInRange(0, 3)) {
        case 0:
            return input.ConsumeIntegralInRange(-2, 8);
        case 1:
            return input.PickValueInArray(special);
        case 2:
            return std::bit_cast<double>(input.ConsumeIntegral<std::uint64_t>());
        default:
            return input.ConsumeProbability<double>();
    }
}

std::int32_t consume_int(FuzzedDataProvider& input, std::int32_t low, std::int32_t high) {
    static constexpr std::int32_t extreme[] = {
        std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min() + 1, -1,
        std::numeric_limits<std::int32_t>::max() - 1, std::numeric_limits<std::int32_t>::max()};
    switch (input.ConsumeIntegralInRange(0, 3)) {
        case 0:
            return input.PickValueInArray(extreme);
        case 1:
            return input.ConsumeIntegral<std::int32_t>();
        default:
            return input.ConsumeIntegralInRange(low, high);
    }
}

// The table's cells live in storage that spans exactly the bytes from the lowest
// to the highest cell, at any offset from an 8-byte boundary.
struct FuzzedTable {
    std::unique_ptr<std::byte[]> storage;
    TransitionTable view;
};

FuzzedTable consume_table(FuzzedDataProvider& input) {
    const auto rows = input.ConsumeIntegralInRange<std::int64_t>(0, 12);
    const auto columns = input.ConsumeIntegralInRange<std::int64_t>(0, 7);
    const auto row_stride = input.ConsumeIntegralInRange<std::int64_t>(-64, 64);
    const auto column_stride = input.ConsumeIntegralInRange<std::int64_t>(-64, 64);
    const auto misalignment = input.ConsumeIntegralInRange<std::int64_t>(0, 7);
    if (rows == 0 || columns == 0) {
        auto storage = std::make_unique<std::byte[]>(0);
        const std::byte* data = storage.get();
        return {std::move(storage), {data, rows, columns, row_stride, column_stride}};
    }
    const std::int64_t last_row = (rows - 1) * row_stride;
    const std::int64_t last_column = (columns - 1) * column_stride;
    const std::int64_t lowest =
        std::min(last_row, std::int64_t{0}) + std::min(last_column, std::int64_t{0});
    const std::int64_t highest =
        std::max(last_row, std::int64_t{0}) + std::max(last_column, std::int64_t{0});
    const auto size = static_cast<std::size_t>(misalignment + highest - lowest) + sizeof(double);
    auto storage = std::make_unique<std::byte[]>(size);
    std::byte* data = storage.get() + misalignment - lowest;
    for (std::int64_t row = 0; row < rows; ++row) {
        for (std::int64_t column = 0; column < columns; ++column) {
            const double cell = consume_number(input);
            std::memcpy(data + row * row_stride + column * column_stride, &cell, sizeof cell);
        }
    }
    return {std::move(storage), {data, rows, columns, row_stride, column_stride}};
}

// Up to 6 actions a state, so that every action count a fixed_length copy's sweeps are
// compiled for can come up; with the same count for every state when the input asks.
TransitionIndex consume_index(FuzzedDataProvider& input, std::int64_t rows) {
    const auto row_limit = static_cast<std::int32_t>(rows) + 2;
    TransitionIndex index(input.ConsumeIntegralInRange<std::size_t>(0, 8));
    const bool common_count = input.ConsumeBool();
    const auto count = input.ConsumeIntegralInRange<std::size_t>(0, 6);
    for (std::vector<RowRange>& ranges : index) {
        ranges.resize(common_count ? count : input.ConsumeIntegralInRange<std::size_t>(0, 6));
        for (RowRange& range : ranges) {
            range.first = consume_int(input, -2, row_limit);
            range.second = consume_int(input, -2, row_limit);
        }
    }
    return index;
}

std::vector<double> consume_values(FuzzedDataProvider& input, std::int32_t n_states) {
    const bool one_per_state = n_states >= 0 && n_states <= 10 && input.ConsumeBool();
    std::vector<double> values(one_per_state ? static_cast<std::size_t>(n_states)
                                             : input.ConsumeIntegralInRange<std::size_t>(0, 10));
    std::ranges::generate(values, [&] { return consume_number(input); });
    return values;
}

std::vector<std::int32_t> consume_positions(FuzzedDataProvider& input, std::int32_t n_states) {
    const bool one_per_state = n_states >= 0 && n_states <= 10 && input.ConsumeBool();
    std::vector<std::int32_t> positions(one_per_state
                                            ? static_cast<std::size_t>(n_states)
                                            : input.ConsumeIntegralInRange<std::size_t>(0, 10));
    std::ranges::generate(positions, [&] { return consume_int(input, -1, 4); });
    return positions;
}

// The copy the planners sweep.
CopyChoice consume_copy_choice(FuzzedDataProvider& input) {
    CopyChoice choice{.copy_wanted = input.ConsumeBool(), .forced = {}};
    if (input.ConsumeBool()) {
        choice.forced =
            CopyLayout{input.PickValueInArray(zelvane::row_formats),
                       input.PickValueInArray(zelvane::action_loops), input.ConsumeBool()};
    }
    return choice;
}

// The table's cells row after row, as the reference loops read them.
std::vector<double> contiguous_cells(const TransitionTable& view) {
    std::vector<double> cells;
    for (std::int64_t row = 0; row < view.rows; ++row) {
        for (std::int64_t column = 0; column < view.columns; ++column) {
            cells.push_back(view(row, column));
        }
    }
    return cells;
}

bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool same_bits(const SolverResult& a, const SolverResult& b) {
    return a.value.size() == b.value.size() &&
           std::ranges::equal(a.value, b.value,
                              [](double x, double y) { return same_bits(x, y); }) &&
           a.policy_idx == b.policy_idx && a.n_iter == b.n_iter;
}

bool same_bits(const TransitionIndex& a, const TransitionIndex& b) {
    return a == b;
}

// Runs call twice; both runs must refuse the input or give the same bits.
template <class Call>
void check_call(Call call) {
    try {
        const auto first = call();
        if (!same_bits(first, call())) {
            std::abort();
        }
    } catch (const std::invalid_argument&) {
    } catch (const std::length_error&) {
    }
}

// As check_call for a planner, whose result must also be the reference loop's.
void check_planner(reference::Planner planner, const reference::PlannerRun& run,
                   reference::Table plain) {
    try {
        const SolverResult first = reference::run_core(planner, run);
        if (!same_bits(first, reference::run_core(planner, run)) ||
            !reference::first_difference(first, reference::run_reference(planner, run, plain))
                 .empty()) {
            std::abort();
        }
    } catch (const std::invalid_argument&) {
    } catch (const std::length_error&) {
    }
}

// A call's result, or none when it refuses its input.
template <class Call>
std::optional<SolverResult> outcome_of(Call call) {
    try {
        return call();
    } catch (const std::invalid_argument&) {
    } catch (const std::length_error&) {
    }
    return std::nullopt;
}

// Both refused, or both returned the same bits.
void require_same(const std::optional<SolverResult>& a, const std::optional<SolverResult>& b) {
    if (a.has_value() != b.has_value() || (a && !reference::first_difference(*a, *b).empty())) {
        std::abort();
    }
}

// Each action's backup over the plain cells, state after state; none when the values
// are not one per state.
std::optional<SolverResult> plain_backups(const TransitionIndex& index, std::int32_t n_states,
                                          const std::vector<double>& values, reference::Table plain,
                                          double gamma) {
    if (values.size() != static_cast<std::size_t>(n_states)) {
        return std::nullopt;
    }
    SolverResult backups{{}, {}, 0};
    for (std::size_t state = 0; state < values.size(); ++state) {
        for (const RowRange range : index[state]) {
            backups.value.push_back(reference::action_value(plain, range, values, gamma));
        }
    }
    return backups;
}

// The index cut down to the policy's actions; none when the positions are not one
// action position per state.
std::optional<TransitionIndex> cut_index(const TransitionIndex& index, std::int32_t n_states,
                                         const std::vector<std::int32_t>& positions) {
    if (positions.size() != static_cast<std::size_t>(n_states)) {
        return std::nullopt;
    }
    TransitionIndex cut;
    for (std::size_t state = 0; state < positions.size(); ++state) {
        const std::int32_t position = positions[state];
        if (position < 0 || static_cast<std::size_t>(position) >= index[state].size()) {
            return std::nullopt;
        }
        cut.push_back({index[state][static_cast<std::size_t>(position)]});
    }
    return cut;
}

// The run's planners over the model prepared once, against the module's calls. A
// model refused when prepared is refused by value iteration's calls too; policy
// iteration, whose next states may name any of its values, may take it.
void check_prepared(reference::PlannerRun run, std::size_t threads, reference::Table plain) {
    using zelvane::PreparedModel;
    static zelvane::ThreadTeam team(4);
    run.copy.reset();
    const zelvane::PlannerCall& call = run.call;
    std::optional<PreparedModel> prepared;
    try {
        prepared.emplace(call.table, call.index, call.n_states);
    } catch (const std::invalid_argument&) {
    } catch (const std::length_error&) {
    }
    if (!prepared) {
        for (const reference::Planner planner :
             {reference::Planner::jacobi, reference::Planner::gauss_seidel}) {
            if (outcome_of([&] { return reference::run_core(planner, run); })) {
                std::abort();
            }
        }
        return;
    }
    const zelvane::SweepParts parts(
        zelvane::split_states(zelvane::cumulative_work(call.index, call.n_states), threads,
                              /*min_work=*/1),
        team);
    zelvane::RunWatch& watch = zelvane::unwatched();
    using reference::Planner;
    using zelvane::in_place_sweeps;
    using zelvane::jacobi_sweeps;
    // Twice: the second call sweeps the copy that the calls before may have made.
    const auto require_twice = [](const auto& prepared_call,
                                  const std::optional<SolverResult>& expected) {
        for (int repeat = 0; repeat < 2; ++repeat) {
            require_same(outcome_of(prepared_call), expected);
        }
    };
    const auto module_call = [&](Planner planner) {
        return outcome_of([&] { return reference::run_core(planner, run); });
    };
    // The change that a run returns is its last sweep's distance from the values of the
    // sweep before, which a module call of one sweep fewer gives.
    const auto checked_change = [&](Planner planner, const zelvane::PlannedResult& planned) {
        std::vector<double> before = call.v_init;
        if (planned.result.n_iter > 1) {
            reference::PlannerRun shorter = run;
            shorter.call.theta = -1.0;
            shorter.call.max_iter = planned.result.n_iter - 1;
            before = reference::run_core(planner, shorter).value;
        }
        if (!reference::same_bits(planned.last_change,
                                  zelvane::distance(call.norm, planned.result.value, before))) {
            std::abort();
        }
        return planned.result;
    };
    require_twice(
        [&] { return zelvane::policy_iteration(*prepared, call, run.policy_init, watch).result; },
        module_call(Planner::policy_iteration));

    const std::optional<TransitionIndex> cut =
        cut_index(call.index, call.n_states, run.policy_init);
    const auto over_cut = [&](Planner planner) -> std::optional<SolverResult> {
        if (!cut) {
            return std::nullopt;
        }
        return outcome_of([&] {
            return reference::run_core(
                planner, {{call.table, *cut, call.n_states, call.gamma, call.theta, call.v_init,
                           call.max_iter, call.norm},
                          {},
                          {}});
        });
    };
    // Each sweep order's value iteration, and its policy evaluation, which sweeps as
    // value iteration of that order over the cut index.
    const auto check_order = [&](Planner planner, auto sweeps) {
        require_twice(
            [&] {
                return checked_change(planner,
                                      value_iteration(sweeps, *prepared, call, parts, watch));
            },
            module_call(planner));
        require_twice(
            [&] {
                return evaluate_policy(sweeps, *prepared, call, run.policy_init, parts, watch)
                    .result;
            },
            over_cut(planner));
    };
    check_order(Planner::jacobi, jacobi_sweeps);
    check_order(Planner::gauss_seidel, in_place_sweeps);
    require_twice(
        [&] { return SolverResult{action_values(*prepared, call.v_init, call.gamma), {}, 0}; },
        plain_backups(call.index, call.n_states, call.v_init, plain, call.gamma));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider input(bytes, size);
    const FuzzedTable table = consume_table(input);
    const TransitionTable& view = table.view;

    // Solvers get either the decoded index or, when the table yields one, the
    // table's own, which leads them past the checks into the sweeps and steps.
    TransitionIndex index = consume_index(input, view.rows);
    check_call([&] { return zelvane::build_transition_index(view); });
    if (input.ConsumeBool()) {
        try {
            index = zelvane::build_transition_index(view);
        } catch (const std::invalid_argument&) {
        }
    }

    const std::int32_t n_states = consume_int(input, -1, 9);
    const double gamma = consume_number(input);
    const double theta = consume_number(input);
    const double epsilon_min = consume_number(input);
    const double alpha = consume_number(input);
    const std::int32_t max_iter = input.ConsumeIntegralInRange(-2, 40);
    const std::int32_t n_steps = input.ConsumeIntegralInRange(-2, 40);
    const std::int32_t norm = input.ConsumeIntegralInRange(-1, 2);
    const std::int32_t start_state = consume_int(input, -1, 9);
    const auto seed = input.ConsumeIntegral<std::uint32_t>();
    const std::vector<double> v_init = consume_values(input, n_states);
    const std::vector<std::int32_t> policy_init = consume_positions(input, n_states);
    const std::vector<double> other_values = consume_values(input, n_states);

    const CopyChoice copy = consume_copy_choice(input);
    const std::vector<double> cells = contiguous_cells(view);
    const reference::Table plain{cells.data(), view.columns};
    const reference::PlannerRun run{
        .call = {view, index, n_states, gamma, theta, v_init, max_iter, norm},
        .policy_init = policy_init,
        .copy = copy};
    for (const reference::Planner planner : reference::planners) {
        check_planner(planner, run, plain);
    }
    check_prepared(run, input.ConsumeIntegralInRange<std::size_t>(1, 4), plain);
    check_call([&] {
        return zelvane::q_learning(
            {view, index, n_states, gamma, epsilon_min, alpha, start_state, n_steps, seed});
    });
    check_call([&] {
        return zelvane::sarsa(
            {view, index, n_states, gamma, epsilon_min, alpha, start_state, n_steps, seed});
    });
    check_call([&] { return zelvane::sup_norm(v_init, other_values); });
    check_call([&] { return zelvane::relative_sup_norm(v_init, other_values); });
    check_call([&] { return zelvane::euclidean_norm(v_init, other_values); });
    return 0;
}
