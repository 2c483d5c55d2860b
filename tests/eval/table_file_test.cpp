// Table files: the field list against the record, writing and reading back,
// every way a file is refused, and putting a set in force.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/make_move.h"
#include "board/move_input.h"
#include "board/notation.h"
#include "eval/eval_cache.h"
#include "eval/pawn_table.h"
#include "eval/psq.h"
#include "eval/table_file.h"
#include "protocol/console.h"
#include "protocol/game.h"
#include "protocol/interpreter.h"

namespace {

namespace fs = std::filesystem;

// A scratch directory holding personality/, removed afterwards.
struct TableDir {
    // The process id in the name keeps separate test processes apart; personality/ is made because
    // the table commands work inside that folder.
    TableDir() : root_(fs::temp_directory_path() / ("velkan_tab_" + std::to_string(getpid()))) {
        fs::create_directories(root_ / "personality");
    }
    ~TableDir() { fs::remove_all(root_); }
    // An empty name yields the personality folder itself, which the refusal test uses as a path
    // that is not a file.
    std::string path(const std::string& name) const { return (root_ / "personality" / name).string(); }
    std::string write(const std::string& name, const std::string& text) const {
        // Binary mode writes "\r\n" and zero bytes exactly as given, with no newline translation.
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }
    std::string read(const std::string& name) const {
        std::stringstream text;
        text << std::ifstream(path(name)).rdbuf();
        return text.str();
    }
    const fs::path root_;
};

bool same(const EvalTables& a, const EvalTables& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A record unlike the defaults: the values of each field walk its range,
// its first value the top of the range and its second the bottom.
EvalTables spread_tables() {
    // Starts from the defaults and then overwrites every value of every field.
    EvalTables tables = default_tables;
    int32_t* values = table_values(tables);
    for (int f = 0; f < table_field_count; ++f) {
        const TableField& field = table_fields[f];
        const int span = field.max_value - field.min_value + 1;
        for (int i = 0; i < field.count; ++i)
            values[field.offset + i] = field.min_value + (i * 37 + f * 11) % span;
        // The first value is forced to the top of the range and the second to the bottom, so both
        // ends go through writing and reading; a field with one value only gets the top.
        values[field.offset] = field.max_value;
        if (field.count > 1) values[field.offset + 1] = field.min_value;
    }
    return tables;
}

// Runs one command line through the interpreter from `dir`; what it printed.
std::string run_in(const fs::path& dir, const std::string& line) {
    // split_tokens needs a writable, zero-terminated buffer, and the tokens point into it, so text
    // must outlive execute_commands.
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    char* tokens[max_tokens];
    split_tokens(text.data(), tokens);
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    // Output is captured only while the command runs, and the working directory is restored before
    // returning.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(execute_commands(tokens));
    const std::string said = testing::internal::GetCapturedStdout();
    fs::current_path(previous);
    return said;
}

// psq_sum as a fresh set-up of the same board computes it.
void expect_psq_sum_recomputed(const SearchState& state) {
    static SearchState fresh;
    copy_search_state(fresh, state);
    // The copy is set up from its board alone, so a psq_sum kept up to date move by move must
    // match the one computed from scratch.
    init_position(fresh);
    EXPECT_EQ(state.psq_sum[white], fresh.psq_sum[white]);
    EXPECT_EQ(state.psq_sum[black], fresh.psq_sum[black]);
}

// Every test leaves the built-in tables in force and the game at the start.
class TablesInForce : public testing::Test {
protected:
    void SetUp() override {
        init_attack_table();
        // Tables and the game are process-wide, so each test starts from the defaults, with no
        // search running so that table commands are allowed.
        set_tables_in_force(default_tables, game);
        new_position(game);
        search_running = false;
    }
    void TearDown() override {
        search_running = false;
        // Restores the defaults even after a failed test, so later tests do not inherit changed
        // tables.
        set_tables_in_force(default_tables, game);
        new_position(game);
    }
};

}  // namespace

TEST(TableFields, CoverTheRecordInOrderWithDefaultsInRange) {
    // Offsets must be contiguous: each field starts where the one before it ended, and together
    // they cover exactly table_value_count values.
    int next = 0;
    std::set<std::string> names;
    for (int f = 0; f < table_field_count; ++f) {
        const TableField& field = table_fields[f];
        EXPECT_EQ(field.offset, next) << field.name;
        EXPECT_GT(field.count, 0) << field.name;
        EXPECT_LE(field.min_value, field.max_value) << field.name;
        if (field.shape == TableShape::squares) {
            EXPECT_EQ(field.count, 64) << field.name;
        }
        if (field.shape == TableShape::files) {
            EXPECT_EQ(field.count, 8) << field.name;
        }
        // Names must be unique and find_table_field must return this very entry; an unknown name
        // gives nullptr.
        EXPECT_TRUE(names.insert(field.name).second) << "repeated name " << field.name;
        EXPECT_EQ(find_table_field(field.name), &field);
        for (int i = 0; i < field.count; ++i) {
            const int32_t value = table_values(default_tables)[field.offset + i];
            EXPECT_GE(value, field.min_value) << field.name << " value " << i + 1;
            EXPECT_LE(value, field.max_value) << field.name << " value " << i + 1;
        }
        next += field.count;
    }
    EXPECT_EQ(next, table_value_count);
    EXPECT_EQ(find_table_field("no_such_field"), nullptr);
}

TEST(TableFile, WritingThenReadingGivesTheSameRecord) {
    TableDir dir;
    for (const EvalTables& tables : {default_tables, spread_tables()}) {
        std::string error;
        ASSERT_TRUE(write_table_file(dir.path("t.tab").c_str(), tables, error)) << error;
        // The target starts zeroed, so a matching result shows that every value came from the
        // file.
        EvalTables back{};
        ASSERT_TRUE(read_table_file(dir.path("t.tab").c_str(), back, error)) << error;
        EXPECT_TRUE(same(back, tables));
    }
}

TEST(TableFile, EveryFieldIsWrittenUnderAComment) {
    TableDir dir;
    std::string error;
    ASSERT_TRUE(write_table_file(dir.path("t.tab").c_str(), default_tables, error)) << error;
    std::vector<std::string> lines;
    std::istringstream text(dir.read("t.tab"));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    for (int f = 0; f < table_field_count; ++f) {
        const std::string name = table_fields[f].name;
        size_t at = 1;
        while (at < lines.size() && lines[at].rfind(name + " ", 0) != 0) ++at;
        ASSERT_LT(at, lines.size()) << name;
        // The comment says what the field is, not only its name and range.
        const std::string& comment = lines[at - 1];
        EXPECT_EQ(comment.rfind("# " + name + " (", 0), 0u) << comment;
        // At least two characters must follow "): ", so the comment holds a description beyond the
        // name and range.
        EXPECT_GT(comment.size(), comment.find("): ") + 4) << comment;
    }
}

TEST(TableFile, CommentsBlankLinesAndContinuationsAreAcceptedAndAbsentFieldsTakeDefaults) {
    TableDir dir;
    const std::string path = dir.write("t.tab",
                                       "# a set that changes two fields\n"
                                       "\n"
                                       "   \t\n"
                                       "  # an indented comment \\\n"
                                       "pin -33\r\n"
                                       "low_mobility \\\n"
                                       "   4 \\  \n"
                                       "\t+6\n"
                                       "kbn_corner 200 0");  // no final newline
    // Starting from spread values shows that fields absent from the file are reset to their
    // defaults rather than kept.
    EvalTables out = spread_tables();
    std::string error;
    ASSERT_TRUE(read_table_file(path.c_str(), out, error)) << error;
    EvalTables expected = default_tables;
    expected.pin = -33;
    expected.low_mobility[0] = 4;
    expected.low_mobility[1] = 6;
    expected.kbn_corner[0] = 200;
    expected.kbn_corner[1] = 0;
    EXPECT_TRUE(same(out, expected));
}

// In every case the target is left exactly as it was, and the error names the file, the line and
// the field; a count error gives the line where the entry starts, while a bad value gives the line
// that holds it.
TEST(TableFile, FaultyFilesAreRefusedWholeWithOneLineNamingThePlace) {
    TableDir dir;
    const struct {
        std::string text;
        std::string said;  // after "Tables <path> "
    } cases[] = {
        {"pin 20\nfrobnicate 3\n", "line 2: frobnicate: unknown name"},
        {"pin 20\n\n  pin 21\n", "line 3: pin: given twice (first on line 1)"},
        {"king_attack 0 1 5\n", "line 1: king_attack: 3 values, 29 expected"},
        {"low_mobility 1 2 3\n", "line 1: low_mobility: 3 values, 2 expected"},
        {"pin\n", "line 1: pin: 0 values, 1 expected"},
        {"pin \\", "line 1: pin: 0 values, 1 expected"},
        {"low_mobility 1 \\\n 2 3\npin 4\n", "line 1: low_mobility: 3 values, 2 expected"},
        {"king_rank_danger 0 1 2 3 11 3 3 3\n", "line 1: king_rank_danger: value 5 (11) outside 0..10"},
        {"piece_value 975 500 330 320 -1\n", "line 1: piece_value: value 5 (-1) outside 0..2000"},
        {"pin 99999999999999999999999\n", "line 1: pin: value 1 (99999999999999999999999) outside -200..200"},
        {"pin 2x\n", "line 1: pin: value 1 (2x) is not an integer"},
        {"pin 0x10\n", "line 1: pin: value 1 (0x10) is not an integer"},
        {"pin -\n", "line 1: pin: value 1 (-) is not an integer"},
        {"pin 1 # a remark\n", "line 1: pin: value 2 (#) is not an integer"},
        {"low_mobility 1 \\\n# 2\n", "line 2: low_mobility: value 2 (#) is not an integer"},
        {"pin 1\nrim_bishop " + std::string(5000, ' ') + "1\n",
         "line 2: rim_bishop: line longer than 4096 characters"},
        {std::string("pin 1\0 2\n", 9), "line 1: pin: line holds a zero byte"},
    };
    // "#" after a value or inside a continuation is read as a value, not as a comment; hex, a bare
    // "-" and numbers too big for the range are all refused.
    for (const auto& c : cases) {
        const std::string path = dir.write("bad.tab", c.text);
        EvalTables out = spread_tables();
        std::string error;
        EXPECT_FALSE(read_table_file(path.c_str(), out, error)) << c.said;
        EXPECT_EQ(error, "Tables " + path + " " + c.said);
        EXPECT_TRUE(same(out, spread_tables())) << c.said;
    }
    // A file that is not there, or not a file.
    for (const std::string& path : {dir.path("missing.tab"), dir.path("")}) {
        EvalTables out = spread_tables();
        std::string error;
        EXPECT_FALSE(read_table_file(path.c_str(), out, error));
        EXPECT_EQ(error.rfind("Tables " + path + ": ", 0), 0u) << error;
        EXPECT_TRUE(same(out, spread_tables()));
    }
}

TEST_F(TablesInForce, NewTablesRebuildPsqKeepTheHistoryAndEmptyTheCaches) {
    set_fen(game, "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    const int white_before = game.psq_sum[white];
    char text[] = "f1b5";
    Move move = text_to_move(text);
    ASSERT_TRUE(complete_user_move(game, move));
    make_move(game, move);
    // Nonzero keys are planted in both caches so that emptying them can be seen.
    main_eval_cache.entries[0] = {1, 2, 3, 4, 0};
    main_pawn_table.entries[0] = {1, 2, 3, 0};

    EvalTables tables = default_tables;
    tables.piece_value[4] = 200;  // pawn
    for (int32_t& value : tables.knight_psq) value += 7;
    tables.bishop_psq[table_index(make_square(1, 4))] = 77;  // b5
    set_tables_in_force(tables, game);

    EXPECT_TRUE(same(tables_in_force, tables));
    // Each psq entry is the piece value plus that piece's square table value.
    EXPECT_EQ(psq[code_of(pawn, white)][make_square(4, 3)], 200 + tables.pawn_psq[table_index(make_square(4, 3))]);
    expect_psq_sum_recomputed(game);
    EXPECT_EQ(main_eval_cache.entries[0].key, 0u);
    EXPECT_EQ(main_pawn_table.entries[0].key, 0u);
    // Taking the move back works from the new table.
    unmake_move(game);
    expect_psq_sum_recomputed(game);
    // The position after the take-back matches the one where white_before was taken, so only the
    // table changes count: 2 knights * 7, plus 8 pawns * (200 - default pawn value); the b5 change
    // does not count because the bishop has left b5.
    EXPECT_EQ(game.psq_sum[white], white_before + 2 * 7 + 8 * (200 - default_tables.piece_value[4]));
}

TEST_F(TablesInForce, CommandsAreRefusedDuringASearchAndSavingMakesNoFolder) {
    TableDir dir;
    // Run from inside personality/, the save aims at personality/personality/x.tab and fails
    // because that folder is not created.
    EXPECT_EQ(run_in(dir.root_ / "personality", "save_tables x"),
              "Tables personality/x.tab: cannot be written (No such file or directory)\n");
    EXPECT_FALSE(fs::exists(dir.root_ / "personality" / "personality"));
    dir.write("other.tab", "pin 1\n");
    search_running = true;
    // While a search runs, both commands are refused by name and their arguments are still
    // consumed, so "other" is never read as a command; the tables and the file stay unchanged.
    EXPECT_EQ(run_in(dir.root_, "load_tables other save_tables other"),
              "Error (not allowed while searching): load_tables\n"
              "Error (not allowed while searching): save_tables\n");
    EXPECT_TRUE(same(tables_in_force, default_tables));
    EXPECT_EQ(dir.read("other.tab"), "pin 1\n");
}
