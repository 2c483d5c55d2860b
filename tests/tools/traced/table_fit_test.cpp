// The table tuner's traced evaluation and its fit, on the games of
// data/tuning_games.pgn.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "board/attacks.h"
#include "eval/eval_params.h"
#include "eval/psq.h"
#include "tune/table_fit.h"

namespace {

class TableFit : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        init_attack_table();
        tables_in_force = default_tables;
        init_psq();
        // The shipped weights' shape: every scale at its untuned 100 %.
        for (EvalParams& set : eval_param_sets)
            set = EvalParams{120, 100, 100, 100, 100, 100, 100, 100, 150};
        TuneCounts counts;
        std::string error;
        ASSERT_TRUE(read_tune_games(VELKAN_SOURCE_DIR "/data/tuning_games.pgn", TuneSampling{}, games, counts, error))
            << error;
        games.resize(200);
        trace_positions(games, positions);
    }
    static std::vector<TuneGame> games;
    static TracedPositions positions;

    static std::vector<double> values_of(const EvalTables& tables) {
        return std::vector<double>(table_values(tables), table_values(tables) + table_value_count);
    }
};
std::vector<TuneGame> TableFit::games;
TracedPositions TableFit::positions;

// The traced sum is the evaluation itself at the tables it was traced
// with, and follows it closely at other tables: only the evaluation's own
// rounding and its choices by sign (which side's drawishness applies)
// differ.
TEST_F(TableFit, TraceFollowsTheEvaluation) {
    ASSERT_GT(positions.size(), 5000u);
    std::mt19937 random(7);
    EvalTables changed = default_tables;
    int32_t* v = table_values(changed);
    for (int f = 0; f < table_field_count; ++f) {
        const TableField& field = table_fields[f];
        if (field.shape == TableShape::counts) continue;
        for (int i = 0; i < field.count; ++i) {
            const int wide = std::max(1, std::abs(v[field.offset + i]) / 4);
            v[field.offset + i] =
                std::clamp(v[field.offset + i] + int(random() % (2 * wide + 1)) - wide, field.min_value, field.max_value);
        }
    }
    tables_in_force = changed;
    init_psq();
    TracedPositions retraced;
    trace_positions(games, retraced);
    tables_in_force = default_tables;
    init_psq();

    ASSERT_EQ(retraced.size(), positions.size());
    const std::vector<double> changed_values = values_of(changed);
    int far = 0, large_constant = 0;
    for (size_t i = 0; i < positions.size(); ++i) {
        // What the tables do not explain is the side-to-move bonus and rounding.
        if (std::abs(positions.constant[i]) > 30) ++large_constant;
        const double real = traced_value(retraced, i, changed_values.data());
        if (std::abs(traced_value(positions, i, changed_values.data()) - real) > 8) ++far;
    }
    EXPECT_EQ(large_constant, 0);
    EXPECT_LT(far, int(positions.size() / 50)) << far << " of " << positions.size();
}

// Labels made by a known change of the tables (a knight worth 60 more) are
// fitted back: the fitted tables evaluate like the changed ones.
TEST_F(TableFit, FitRecoversAKnownValue) {
    std::vector<double> target = values_of(default_tables);
    target[table_fields[0].offset + 3] += 60;  // piece_value of the knight
    const double k = 1.2;
    TracedPositions labelled = positions;
    for (size_t i = 0; i < labelled.size(); ++i)
        labelled.result[i] = float(1.0 / (1.0 + std::pow(10.0, -k * traced_value(labelled, i, target.data()) / 400)));

    std::vector<double> values = values_of(default_tables);
    FitSettings settings;
    settings.k = k;
    settings.epochs = 300;
    settings.rate = 2.0;
    settings.pull = 0;
    const double before = traced_error(labelled, values.data(), k);
    fit_values(labelled, labelled, settings, values, 1000, nullptr);
    EXPECT_LT(traced_error(labelled, values.data(), k), before / 20);

    // The knight's worth is shared with its square table, mobility and
    // outposts; what the positions pin down is the value of each position.
    const std::vector<double> defaults = values_of(default_tables);
    double start_difference = 0, difference = 0;
    for (size_t i = 0; i < labelled.size(); ++i) {
        const double want = traced_value(labelled, i, target.data());
        start_difference += std::abs(traced_value(labelled, i, defaults.data()) - want);
        difference += std::abs(traced_value(labelled, i, values.data()) - want);
    }
    EXPECT_LT(difference, start_difference / 5) << difference / double(labelled.size()) << " cp a position, "
                                                 << start_difference / double(labelled.size()) << " at the start";
}

TEST(TableTies, MirroredSquaresAndFilesShareAParameter) {
    const ParamTies ties = make_ties(true);
    const TableField* knight = find_table_field("knight_psq");
    const TableField* doubled = find_table_field("doubled_penalty");
    const TableField* attack = find_table_field("king_attack");
    EXPECT_EQ(ties.free_of[knight->offset + 0], ties.free_of[knight->offset + 7]);   // a8, h8
    EXPECT_EQ(ties.free_of[knight->offset + 35], ties.free_of[knight->offset + 36]); // d4, e4
    EXPECT_NE(ties.free_of[knight->offset + 3], ties.free_of[knight->offset + 11]);  // d8, d7
    EXPECT_EQ(ties.free_of[doubled->offset + 2], ties.free_of[doubled->offset + 5]); // c, f
    EXPECT_NE(ties.free_of[attack->offset + 1], ties.free_of[attack->offset + 6]);
    EXPECT_EQ(make_ties(false).free_count, table_value_count);
}

}  // namespace
