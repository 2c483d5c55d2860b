// UCI analysis over pipes: MultiPV lines, go mate, Clear Hash and the
// progress lines of a long search.

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/engine_process.h"
#include "e2e/uci_session.h"

namespace {

using Lines = std::vector<std::string>;

// A thinking line read field by field: "info depth D seldepth S [multipv K]
// score cp|mate X [lowerbound|upperbound] nodes N nps N time T hashfull H
// pv M...". `order` ranks scores: mates beyond every centipawn score, a
// shorter mate above a longer one.
struct ThinkingLine {
    bool valid = false;
    int depth = 0;
    int multipv = 0;  // 0 when the field is absent
    bool mate = false;
    int score = 0;
    bool bounded = false;
    std::vector<std::string> pv;
    long long order() const {
        if (!mate) return score;
        return score > 0 ? 1000000 - score : -1000000 - score;
    }
};

bool is_count(const std::string& word, bool signed_number = false) {
    const size_t start = signed_number && !word.empty() && word[0] == '-' ? 1 : 0;
    return word.size() > start && word.find_first_not_of("0123456789", start) == std::string::npos;
}

ThinkingLine parse_thinking_line(const std::string& text) {
    ThinkingLine line;
    std::istringstream in(text);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    size_t i = 0;
    const auto number = [&](const char* name, int* out) {
        if (i + 1 >= w.size() || w[i] != name || !is_count(w[i + 1])) return false;
        if (out) *out = std::stoi(w[i + 1]);
        i += 2;
        return true;
    };
    if (w.empty() || w[i++] != "info" || !number("depth", &line.depth) || !number("seldepth", nullptr))
        return line;
    if (i < w.size() && w[i] == "multipv" && !number("multipv", &line.multipv)) return line;
    if (i + 2 >= w.size() || w[i] != "score" || (w[i + 1] != "cp" && w[i + 1] != "mate") ||
        !is_count(w[i + 2], true))
        return line;
    line.mate = w[i + 1] == "mate";
    line.score = std::stoi(w[i + 2]);
    i += 3;
    if (i < w.size() && (w[i] == "lowerbound" || w[i] == "upperbound")) {
        line.bounded = true;
        ++i;
    }
    for (const char* name : {"nodes", "nps", "time", "hashfull"})
        if (!number(name, nullptr)) return line;
    if (i >= w.size() || w[i++] != "pv" || i == w.size()) return line;
    for (; i < w.size(); ++i) {
        if (w[i].size() < 4 || w[i].size() > 5) return line;
        line.pv.push_back(w[i]);
    }
    line.valid = true;
    return line;
}

// Sets MultiPV, searches to `depth` and returns the thinking lines, each
// of which must read; the bestmove line goes to `best`.
std::vector<ThinkingLine> analyse(EngineProcess& engine, int lines, const std::string& position,
                                  int depth, std::string& best) {
    send_line(engine, "setoption name MultiPV value " + std::to_string(lines));
    send_line(engine, "position " + position);
    send_line(engine, "go depth " + std::to_string(depth));
    Lines before;
    best = best_move_line(engine, &before);
    std::vector<ThinkingLine> result;
    for (const std::string& text : before) {
        if (text.find(" pv ") == std::string::npos) continue;
        result.push_back(parse_thinking_line(text));
        EXPECT_TRUE(result.back().valid) << text;
    }
    return result;
}

// Checks that every iteration from the second to `depth` ends with `count`
// lines numbered 1 to count, best first, each on a move of its own; the
// lines of an iteration before those are windows that failed and say so.
// Returns the last iteration's lines.
std::vector<ThinkingLine> check_iterations(const std::vector<ThinkingLine>& lines, int depth, int count) {
    std::vector<ThinkingLine> last;
    for (int d = 2; d <= depth; ++d) {
        std::vector<ThinkingLine> iteration;
        for (const ThinkingLine& line : lines)
            if (line.depth == d) iteration.push_back(line);
        if (int(iteration.size()) < count) {
            ADD_FAILURE() << "depth " << d << ": " << iteration.size() << " lines";
            continue;
        }
        const size_t first = iteration.size() - size_t(count);
        for (size_t i = 0; i < first; ++i) EXPECT_TRUE(iteration[i].bounded) << "depth " << d;
        std::set<std::string> moves;
        for (int k = 0; k < count; ++k) {
            const ThinkingLine& line = iteration[first + size_t(k)];
            EXPECT_EQ(line.multipv, k + 1) << "depth " << d;
            moves.insert(line.pv[0]);
            if (k > 0) {
                EXPECT_LE(line.order(), iteration[first + size_t(k) - 1].order()) << "depth " << d;
            }
        }
        EXPECT_EQ(int(moves.size()), count) << "depth " << d;
        last.assign(iteration.begin() + long(first), iteration.end());
    }
    return last;
}

}  // namespace

TEST(UciAnalysis, MultiPvShowsTheBestLinesBestFirst) {
    EngineProcess engine;
    ASSERT_FALSE(start_uci(engine).empty());
    // Nxh4 wins the queen; every other move leaves the material level.
    std::string best;
    const auto lines = analyse(engine, 3, "fen rnb1kbnr/pppp1ppp/8/4p3/4P2q/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
                               8, best);
    const auto last = check_iterations(lines, 8, 3);
    ASSERT_EQ(last.size(), 3u);
    EXPECT_EQ(last[0].pv[0], "f3h4");
    EXPECT_GT(last[0].score - last[1].score, 500);
    EXPECT_LT(last[1].score - last[2].score, 300);
    EXPECT_EQ(best.substr(0, 13), "bestmove f3h4");
    // Back to one line: the plain search's lines, without the multipv field.
    const auto single = analyse(engine, 1, "startpos", 4, best);
    ASSERT_FALSE(single.empty());
    for (const ThinkingLine& line : single) EXPECT_EQ(line.multipv, 0);
    send_line(engine, "quit");
    EXPECT_EQ(wait_exit(engine), 0);
}

TEST(UciAnalysis, MultiPvAboveTheMoveCountShowsEveryMove) {
    EngineProcess engine;
    ASSERT_FALSE(start_uci(engine).empty());
    std::string best;
    const auto lines = analyse(engine, 32, "startpos", 5, best);
    EXPECT_EQ(check_iterations(lines, 5, 20).size(), 20u);
    for (const ThinkingLine& line : lines) EXPECT_LE(line.multipv, 20);
    EXPECT_EQ(best.rfind("bestmove ", 0), 0u);
    send_line(engine, "quit");
    EXPECT_EQ(wait_exit(engine), 0);
}

TEST(UciAnalysis, GoMateEndsWithTheMate) {
    EngineProcess engine;
    ASSERT_FALSE(start_uci(engine).empty());
    // 1.Ra6 f6 2.Bxf6+ Rg7 3.Rxa8#, the only mate in three.
    send_line(engine, "position fen r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1");
    send_line(engine, "go mate 3");
    Lines before;
    EXPECT_EQ(best_move_line(engine, &before, 5000).substr(0, 13), "bestmove f6a6");
    ThinkingLine last;
    for (const std::string& text : before)
        if (text.find(" pv ") != std::string::npos) last = parse_thinking_line(text);
    ASSERT_TRUE(last.valid);
    EXPECT_TRUE(last.mate);
    EXPECT_EQ(last.score, 3);
    EXPECT_EQ(last.pv[0], "f6a6");
    send_line(engine, "quit");
    EXPECT_EQ(wait_exit(engine), 0);
}

TEST(UciAnalysis, ClearHashRepeatsTheNodeCountOfAFreshStart) {
    EngineProcess engine;
    ASSERT_FALSE(start_uci(engine).empty());
    send_line(engine, "position startpos moves e2e4 e7e5");
    // The closing counters line of each search ends "nodes N nps ...".
    const auto nodes_of_search = [&engine] {
        send_line(engine, "go depth 10");
        Lines before;
        best_move_line(engine, &before);
        if (before.empty()) return std::string();
        const std::string& last = before.back();
        const size_t at = last.find(" nodes ");
        return at == std::string::npos ? std::string() : last.substr(at, last.find(" nps ") - at);
    };
    const std::string fresh = nodes_of_search();
    ASSERT_FALSE(fresh.empty());
    // The kept tables make the same search smaller...
    EXPECT_NE(nodes_of_search(), fresh);
    // ...until they are cleared.
    send_line(engine, "setoption name Clear Hash");
    EXPECT_EQ(nodes_of_search(), fresh);
    send_line(engine, "quit");
    EXPECT_EQ(wait_exit(engine), 0);
}

TEST(UciAnalysis, LongSearchShowsTheRootMoveAtWork) {
    EngineProcess engine;
    ASSERT_FALSE(start_uci(engine).empty());
    send_line(engine, "position startpos moves d2d4 g8f6 c2c4 e7e6");
    send_line(engine, "go movetime 3000");
    Lines before;
    EXPECT_EQ(best_move_line(engine, &before).rfind("bestmove ", 0), 0u);
    int shown = 0;
    for (const std::string& text : before) {
        if (text.rfind("info currmove ", 0) != 0) continue;
        ++shown;
        std::istringstream in(text.substr(14));
        std::string move, label;
        int number = 0;
        in >> move >> label >> number;
        EXPECT_EQ(move.size(), 4u) << text;
        EXPECT_EQ(label, "currmovenumber") << text;
        EXPECT_TRUE(number >= 1 && number <= 40) << text;
    }
    // Not before the first second, and at most four a second after it.
    EXPECT_GT(shown, 0);
    EXPECT_LE(shown, 9);
    send_line(engine, "quit");
    EXPECT_EQ(wait_exit(engine), 0);
}
