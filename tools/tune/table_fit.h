#pragma once
// Fitting every number of the evaluation tables at once to game results.
// Built only into the table tuner, whose copy of the engine traces the
// evaluation (VELKAN_EVAL_TRACE): each quiet position's white-view value
// is written as a constant plus a sum of coefficient times table value, so
// the value of any other set of tables is a short dot product and a pass
// over a million positions takes a fraction of a second. The fit is
// gradient descent (Adam) on the mean squared difference between the game
// result and the expected result 1 / (1 + 10^(-k * value / 400)), with a
// small pull towards the starting values so that numbers the games hardly
// touch stay where they were. The tables stay left-right symmetric: a
// square or file table is fitted as one half.

#include <cstdint>
#include <vector>

#include "eval/table_set.h"
#include "tune/tuner.h"

// The traced positions of a set of games, in compressed rows: the terms of
// position i are index[start[i] .. start[i + 1]) with their coefficients.
struct TracedPositions {
    std::vector<uint32_t> start{0};
    std::vector<uint16_t> index;
    std::vector<float> coef;
    std::vector<float> constant;  // the part of the value no table number explains
    std::vector<float> result;    // label for white: 1 won, 0.5 drawn, 0 lost
    std::vector<uint32_t> game;   // which game of the set each position comes from
    std::vector<int16_t> engine_score;  // the playing engine's score, white's view, or no_engine_score

    size_t size() const { return result.size(); }
};

// Traces every sampled position of `games` with the tables in force and
// the personality sets loaded; appends to `out`.
void trace_positions(const std::vector<TuneGame>& games, TracedPositions& out);

// Blends each label with the expected result of the playing engine's own
// score: label = (1 - weight) * result + weight * expected(score), with the
// logistic scale that best fits those scores to the results (returned).
// Positions without a score keep the result.
double blend_engine_scores(TracedPositions& positions, double weight);

// The white-view value of position i for the table values `values`
// (table_value_count of them).
double traced_value(const TracedPositions& positions, size_t i, const double* values);

// Mean squared error of the expected results for `values`.
double traced_error(const TracedPositions& positions, const double* values, double k);

// The logistic scale k with the least error for `values`.
double fit_scale(const TracedPositions& positions, const double* values);

struct FitSettings {
    double k = 1.0;
    int epochs = 1000;
    double rate = 1.0;          // Adam step, centipawns; falls to a tenth by the last epoch
    double pull = 1e-7;         // weight of the squared distance to the start values
    bool symmetric = true;      // fit square and file tables as one half
    int threads = 2;
};

// Which table values move together: value v is fitted as free parameter
// free_of[v]. Symmetric square and file tables share one parameter per
// mirrored pair.
struct ParamTies {
    std::vector<int> free_of;
    int free_count = 0;
};
ParamTies make_ties(bool symmetric);

// Fits `values` (in and out; table_value_count of them) on `fit`, reporting
// the errors on `fit` and `held` every `report_every` epochs.
void fit_values(const TracedPositions& fit, const TracedPositions& held, const FitSettings& settings,
                std::vector<double>& values, int report_every,
                void (*report)(int epoch, double fit_error, double held_error));

// The values rounded to integers and held inside each field's range.
EvalTables round_values(const std::vector<double>& values);
