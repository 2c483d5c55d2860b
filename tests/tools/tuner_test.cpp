// The personality tuner: its error function on hand-made scores, the quiet
// positions it takes from a small PGN file, and the files it writes.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "book/book_files.h"
#include "eval/eval_params.h"
#include "eval/psq.h"
#include "tune/tuner.h"

namespace {

// Each test gets a scratch directory and the attack and square tables that reading games and
// scoring positions use.
class Tuner : public book_test::ScratchDir {
protected:
    void SetUp() override {
        book_test::ScratchDir::SetUp();
        init_attack_table();
        init_psq();
    }
};

}  // namespace

TEST(TunerError, LogisticAndMeanSquaredErrorPerSet) {
    // The expected result is 1 / (1 + 10^(-k * score / 400)): 400 at k 1 gives 1 / 1.1, and -200
    // at k 2 gives 1 / 11.
    EXPECT_DOUBLE_EQ(expected_result(0, 1.3), 0.5);
    EXPECT_NEAR(expected_result(400, 1.0), 1.0 / 1.1, 1e-12);
    EXPECT_NEAR(expected_result(-200, 2.0), 1.0 / 11.0, 1e-12);

    TuneScores scores;
    scores.scores = {0, 400, -400, 400};
    scores.sets = {0, 1, 1, 2};
    scores.results = {0.5f, 1.0f, 0.0f, 0.0f};
    // A +400 white win misses by 1/11, and so does a -400 black win, so set 1 averages two equal
    // squares; set 0's draw scored 0 misses by nothing.
    const double miss = 1.0 - 1.0 / 1.1;  // a white-won game scored +400 at k = 1
    EXPECT_DOUBLE_EQ(mean_error(scores, 1.0, 0), 0.0);
    EXPECT_NEAR(mean_error(scores, 1.0, 1), miss * miss, 1e-12);
    EXPECT_NEAR(mean_error(scores, 1.0, 2), (1.0 / 1.1) * (1.0 / 1.1), 1e-12);
    EXPECT_NEAR(mean_error(scores, 1.0, -1), (2 * miss * miss + (1.0 / 1.1) * (1.0 / 1.1)) / 4, 1e-12);
    // No scores give 0, not a division by zero.
    EXPECT_DOUBLE_EQ(mean_error(TuneScores(), 1.0, -1), 0.0);
}

// Of the four games, only the two that start from the initial position with a final result are
// kept.
TEST_F(Tuner, QuietPositionsOfFinishedGamesAreSampled) {
    book_test::write_text(path("games.pgn"),
               "[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Bxc6 dxc6 1-0\n\n"
               "[Result \"*\"]\n\n1. d4 d5 *\n\n"
               "[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n[Result \"1/2-1/2\"]\n\n1. e4 1/2-1/2\n\n"
               "[Result \"0-1\"]\n\n1. f3 e5 2. g4 Qh4# 0-1\n");
    std::vector<TuneGame> games;
    TuneCounts counts;
    std::string error;
    ASSERT_TRUE(read_tune_games(path("games.pgn").c_str(), TuneSampling{0}, games, counts, error)) << error;
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(counts.skipped_games, 2);  // the unfinished game and the one set up from a FEN
    // Before Bxc6 (a capture) and before dxc6 (after one) are left out.
    EXPECT_EQ(games[0].sampled, (std::vector<uint8_t>{1, 1, 1, 1, 1, 1, 0, 0}));
    EXPECT_DOUBLE_EQ(games[0].result, 1.0);
    EXPECT_DOUBLE_EQ(games[1].result, 0.0);
    // Six sampled plies from the first game and all four of the second.
    EXPECT_EQ(counts.positions, 6 + 4);

    // From ply 4 on only.
    games.clear();
    counts = TuneCounts();
    ASSERT_TRUE(read_tune_games(path("games.pgn").c_str(), TuneSampling{4}, games, counts, error));
    // Plies 4 and 5 of the first game; the second game has only plies 0 to 3.
    EXPECT_EQ(counts.positions, 2);

    TuneScores scores;
    score_positions(games, scores);
    EXPECT_EQ(scores.scores.size(), 2u);
    EXPECT_EQ(scores.sets, (std::vector<uint8_t>{opening_set, opening_set}));

    // Engine scores in comments after the moves; other comments, and moves
    // without one, give no score.
    book_test::write_text(path("scored.pgn"),
                          "[Result \"1-0\"]\n\n1. e4 {+35} e5 {-12} 2. Nf3 {book} Nc6 {+40/12 0.1s}\n"
                          "3. Bb5 { spread\nover lines } a6 {-3000} 1-0\n");
    games.clear();
    ASSERT_TRUE(read_tune_games(path("scored.pgn").c_str(), TuneSampling{0}, games, counts, error)) << error;
    ASSERT_EQ(games.size(), 1u);
    // Only plain signed numbers count; "book", a comment with a depth and time, and the multi-line
    // comment give none.
    EXPECT_EQ(games[0].scores, (std::vector<int16_t>{35, -12, no_engine_score, no_engine_score, no_engine_score,
                                                     -3000}));

    book_test::write_text(path("bad.pgn"), "[Result \"1-0\"]\n\n1. e4 e5\n2. Ke3 1-0\n");
    EXPECT_FALSE(read_tune_games(path("bad.pgn").c_str(), TuneSampling{0}, games, counts, error));
    // Row 4 of the file holds the illegal king move, and the error names both.
    EXPECT_NE(error.find("Ke3 at line 4"), std::string::npos) << error;
    EXPECT_FALSE(read_tune_games(path("missing.pgn").c_str(), TuneSampling{0}, games, counts, error));
}

TEST_F(Tuner, WrittenPersonalityLoadsBackWithItsComment) {
    const EvalParams params = {110, 25, 55, 90, 120, 95, 80, 100, 160};
    std::filesystem::create_directory(dir / "personality");
    ASSERT_TRUE(write_personality_file(path("personality/t.per").c_str(), params, "line one\nline two"));
    std::ifstream in(path("personality/t.per"));
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "# line one");

    char here[1024];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // The personality is loaded by name from the current directory, so the test moves into the
    // scratch directory.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    const EvalParams saved = eval_param_sets[endgame_set];
    const bool loaded = load_personality("t", endgame_set);
    const EvalParams read = eval_param_sets[endgame_set];
    // The slot and the directory are restored before any assertion can end the test, so later
    // tests see neither change.
    eval_param_sets[endgame_set] = saved;
    ASSERT_EQ(chdir(here), 0);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(std::memcmp(&read, &params, sizeof params), 0);
}
