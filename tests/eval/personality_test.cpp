// Personality files: loading into the three parameter sets.

#include <cstring>
#include <filesystem>
#include <fstream>

#include "eval_fixture.h"

namespace {

namespace fs = std::filesystem;

// A scratch directory with a personality/ folder, removed afterwards.
class PersonalityDir {
public:
    // The process id in the name keeps separate test processes from sharing one folder;
    // personality/ is made up front because the loaders look for personality/<name>.per relative
    // to the working directory that run sets.
    PersonalityDir() : root_(fs::temp_directory_path() / ("velkan_per_" + std::to_string(getpid()))) {
        fs::create_directories(root_ / "personality");
    }
    // Removes the whole scratch tree, including every file written into it.
    ~PersonalityDir() { fs::remove_all(root_); }
    void write(const char* name, const char* text) const {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before any load reads it.
        std::ofstream(root_ / "personality" / (std::string(name) + ".per")) << text;
    }
    // Runs a command with the scratch directory as working directory.
    template <typename Command>
    bool run(Command command) const {
        // The working directory is restored after the command, so later tests resolve relative
        // paths as before.
        const fs::path previous = fs::current_path();
        fs::current_path(root_);
        const bool result = command();
        fs::current_path(previous);
        return result;
    }

private:
    fs::path root_;
};

// Compares every byte of the two records, so it holds only when every field matches.
bool same(const EvalParams& a, const EvalParams& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

using Personality = EvalTest;

// Lines starting with "#" or "/" and blank lines are skipped; the preset 7 surviving shows that a
// load changes only the fields a file names, and the empty output shows that nothing was reported.
TEST_F(Personality, CommentOnlyFileLoadsAndChangesNothing) {
    PersonalityDir dir;
    dir.write("quiet", "# nothing here\n/ nor here\n\n");
    eval_param_sets[0].mobility_scale = 7;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(dir.run([] { return load_personality("quiet", 0); }));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(eval_param_sets[0].mobility_scale, 7);
    EXPECT_EQ(eval_param_sets[0].lazy_margin, 0);
}

TEST_F(Personality, LongCommentLineIsSkippedWhole) {
    PersonalityDir dir;
    // A comment line of about 600 characters whose tail reads like a weight.
    const std::string text = "mobility_scale 90\n# " + std::string(590, 'x') + " mobility_scale 7\n" +
                             std::string(300, ' ') + "lazy_margin 120\n";
    dir.write("long", text.c_str());
    testing::internal::CaptureStdout();
    EXPECT_TRUE(dir.run([] { return load_personality("long", 0); }));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(eval_param_sets[0].mobility_scale, 90);
    EXPECT_EQ(eval_param_sets[0].lazy_margin, 120);  // a long weight line is read whole
}

// Tabs, leading whitespace, a CRLF ending and a negative value are all accepted;
// command_personality loads set 0 and leaves sets 1 and 2 byte-for-byte equal to it, and
// futl_margin, which the file does not name, stays 0.
TEST_F(Personality, PersonalityFillsAllThreeSets) {
    PersonalityDir dir;
    dir.write("sharp", "# header\nmobility_scale 120\nlazy_margin 100\n\tking_safety_scale\t-5\r\n");
    EXPECT_TRUE(dir.run([] { return command_personality("sharp"); }));
    EXPECT_EQ(eval_param_sets[0].mobility_scale, 120);
    EXPECT_EQ(eval_param_sets[0].lazy_margin, 100);
    EXPECT_EQ(eval_param_sets[0].king_safety_scale, -5);
    EXPECT_EQ(eval_param_sets[0].futl_margin, 0);
    EXPECT_TRUE(same(eval_param_sets[1], eval_param_sets[0]));
    EXPECT_TRUE(same(eval_param_sets[2], eval_param_sets[0]));
}

// Files are loaded into sets 0, 1 and 2 in order; the missing second name stops the call, so set 1
// keeps its preset 11 and "end" never reaches set 2.
TEST_F(Personality, MultiPersonalityStopsAtTheFirstMissingFile) {
    PersonalityDir dir;
    dir.write("open", "exchange_scale 30\n");
    dir.write("end", "exchange_scale 50\n");
    eval_param_sets[1].exchange_scale = 11;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(dir.run([] { return command_multi_personality("open", "missing", "end"); }));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Personality missing not found!\n");
    EXPECT_EQ(eval_param_sets[0].exchange_scale, 30);
    EXPECT_EQ(eval_param_sets[1].exchange_scale, 11);
    EXPECT_EQ(eval_param_sets[2].exchange_scale, 0);
}

// Words are read as name and value pairs: the unknown "foo" is reported and its value "3" is then
// read as a name and reported too, "12abc" gives 12, and a name at the end of the file with no
// value is reported, yet the load still succeeds.
TEST_F(Personality, UnknownKeysAndTheirValuesAreReported) {
    PersonalityDir dir;
    dir.write("odd", "mobility_scale 100 foo 3\npassed_pawn_scale 12abc\nrook_on_7th_scale");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(dir.run([] { return load_personality("odd", 2); }));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "unknown command: foo\nunknown command: 3\nmissing value: rook_on_7th_scale\n");
    EXPECT_EQ(eval_param_sets[2].mobility_scale, 100);
    EXPECT_EQ(eval_param_sets[2].passed_pawn_scale, 12);  // digits as far as they go
}

// Every weight listed here is positive after the shipped personality is put in force.
TEST_F(Personality, ShippedFileSetsEveryWeight) {
    use_shipped_personality();
    const EvalParams& p = eval_param_sets[0];
    for (int32_t weight : {p.futl_margin, p.exchange_scale, p.bishop_pair_scale, p.king_safety_scale,
                           p.mobility_scale, p.pawn_structure_scale, p.passed_pawn_scale,
                           p.rook_on_7th_scale, p.lazy_margin})
        EXPECT_GT(weight, 0);
}

TEST_F(Personality, NewWeightsReachPositionsEvaluatedBefore) {
    // The evaluation remembers material balances and whole evaluations; a
    // new personality must not be answered from what the old one cached.
    PersonalityDir dir;
    // Only exchange_scale differs between the two files, so any change in the evaluation comes
    // from that weight alone.
    dir.write("small", "exchange_scale 100\n");
    dir.write("large", "exchange_scale 200\n");
    static SearchState state;
    set_fen(state, "4k1n1/pppp4/8/8/8/8/PPPP4/R3K1N1 w - - 0 1");  // a rook ahead: four steps
    ASSERT_TRUE(dir.run([] { return command_personality("small"); }));
    const int small = evaluate(state, eval_full);
    // The second call may be answered from what the first cached and must agree with it.
    EXPECT_EQ(evaluate(state, eval_full), small);
    ASSERT_TRUE(dir.run([] { return command_personality("large"); }));
    // Going from 100 to 200 is worth 75 per step; the position is four steps ahead, so the
    // evaluation must rise by 4 * 75 = 300, which a stale cached value would not show.
    EXPECT_EQ(evaluate(state, eval_full) - small, 4 * 75);
}
