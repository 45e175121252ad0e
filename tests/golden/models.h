// The models of the golden calls, built here from fixed numbers and fixed seeds so
// that every build computes the same tables: a few well-known small problems and
// random tables with the numbers that edge cases are made of.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "model/transition_table.h"

namespace zelvane::golden {

struct Model {
    std::string name;
    std::vector<double> cells;  // row by row, `columns` to a row
    std::int32_t n_states = 0;
    TransitionIndex index;
    // Columns past the model's own are never read; a wider table gives the planners'
    // compact copy more room (it may take up to half the table's bytes).
    std::int64_t columns = model_columns;

    TransitionTable table() const;
    // The columns past the model's own hold NaN.
    void add_row(double state, double label, double next_state, double probability, double reward);
    // Indexes the rows added so far.
    void finish();
};

// FrozenLake 8x8, slippery: each move goes where meant or to either side, a third
// each; holes and the goal absorb with reward 0, the goal's entry earns 1. With
// restarts, every action of a hole or of the goal leads back to the start instead,
// so that one trajectory plays episode after episode.
Model frozenlake(bool restarts);

// The taxi on a 5x5 grid with walls: 500 states, six actions, deterministic.
Model taxi();

// A side x side grid, four moves, each to where meant with probability 1 - 2 * slip
// and to either side with slip (one row when slip is 0); a wall keeps the agent in
// place. Every move costs 1, but in the absorbing goal, the last cell.
Model gridworld(std::int32_t side, double slip);

// A stand of age 0 to ages - 1: wait (it ages, or burns back to 0) or cut.
Model forest(std::int32_t ages, double fire);

// Two rental locations of at most max_cars cars, requests and returns Poisson
// (truncated at the cars on hand and the free room), up to 5 cars moved overnight.
Model car_rental(std::int32_t max_cars);

// Numbers from a std::mt19937, whose output the standard fixes, by arithmetic of
// our own: the standard distributions differ from one library to another.
class Draws {
public:
    explicit Draws(std::uint32_t seed) : engine_(seed) {}

    // Uniform in [0, count), count >= 1.
    std::int32_t below(std::int32_t count);
    // A multiple of 2^-32 in [0, 1).
    double unit();
    // Uniform in [fewest, most].
    std::int32_t between(std::int32_t fewest, std::int32_t most) {
        return fewest + below(most - fewest + 1);
    }

private:
    std::mt19937 engine_;
};

enum class RowNumbers {
    few_pairs,          // probability 1/length and a whole reward in [-2, 2]
    reward_per_action,  // random probabilities, one reward for an action's rows
    distinct,           // a random probability and reward on every row
};

struct RandomShape {
    std::int32_t n_states;
    std::int32_t fewest_actions;
    std::int32_t most_actions;
    std::int32_t fewest_rows;  // of an action; 0 lets ranges be empty
    std::int32_t most_rows;
    RowNumbers numbers;
    // NaN, infinite and -0.0 probabilities and rewards, -0.0 and fractions in the
    // integer columns, labels that are not positions.
    bool edge_cells;
    std::int64_t extra_columns = 0;
};

// The index is made with the rows, as a table's own index would be, but for its
// empty ranges: each has a row of its own that only gives its label.
Model random_model(std::string name, std::uint32_t seed, const RandomShape& shape);

}  // namespace zelvane::golden
