// The table-file commands through the engine's standard input and its
// velkan.ini.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/engine_process.h"

namespace {

// Black is a pawn down, so the value of a pawn shows in the score.
const std::string pawn_down = "setboard rnbqkbnr/1ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// The reply expected for broken.tab, whose second line repeats the pin of its first.
const std::string refusal = "Tables personality/broken.tab line 2: pin: given twice (first on line 1)";

// Both files go into personality/ before the engine starts, beside the saved.tab the test writes
// through the engine.
void write_test_tables(const EngineProcess& engine) {
    write_engine_file(engine, "personality/heavy_pawns.tab", "piece_value 975 500 330 320 300\n");
    write_engine_file(engine, "personality/broken.tab", "pin 20\npin 21\n");
}

}  // namespace

// The two load_tables calls and save_tables that succeed print nothing, so out holds four score
// lines and the refusal. Starting from the built-in tables, saved.tab holds the baseline. Loading
// it back restores out[0], and out[4] shows that the refused file left those tables in place.
TEST(TableCommands, SavedTablesLoadBackAndAFaultyFileChangesNothing) {
    EngineProcess engine;
    write_test_tables(engine);
    with_built_in_tables(engine);
    const std::vector<std::string> out =
        without_startup(run_session(engine, {pawn_down, "score", "save_tables saved", "load_tables heavy_pawns",
                                             "score", "load_tables saved", "score", "load_tables broken", "score"}));
    EXPECT_EQ(engine.exit_code, 0);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0].rfind("score = ", 0), 0u) << out[0];
    EXPECT_NE(out[1], out[0]);  // not answered from the evaluation cache
    EXPECT_EQ(out[2], out[0]);
    EXPECT_EQ(out[3], refusal);
    EXPECT_EQ(out[4], out[0]);
    EXPECT_NE(read_engine_file(engine, "personality/saved.tab").find("\npin 20\n"), std::string::npos);
}

// The refusal appears exactly once, and the engine still reaches the command from standard input
// as its last line.
TEST(TableCommands, AFaultyFileInVelkanIniIsReportedAndTheEngineStarts) {
    EngineProcess engine;
    write_test_tables(engine);
    write_engine_file(engine, "velkan.ini", read_engine_file(engine, "velkan.ini") + "load_tables broken\n");
    const std::vector<std::string> out = run_session(engine, {"name Bob"});
    EXPECT_EQ(engine.exit_code, 0);
    EXPECT_EQ(std::count(out.begin(), out.end(), refusal), 1);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), "Hello Bob!");
}
