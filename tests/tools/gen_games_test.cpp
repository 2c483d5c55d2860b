// The training-game generator without its engines: openings and random
// plies, the player schedule, SAN and UCI move text, the engines' score
// lines, the game-end and adjudication rules, and the PGN it writes as the
// tuner's reader sees it.

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "board/make_move.h"
#include "board/move_input.h"
#include "board/notation.h"
#include "book/book_files.h"
#include "datagen/datagen.h"
#include "tune/tuner.h"

namespace {

// Each test gets a scratch directory and a fresh board. The attack table is set up before the
// first position is built.
class GenGames : public book_test::ScratchDir {
protected:
    std::unique_ptr<SearchState> board = std::make_unique<SearchState>();

    void SetUp() override {
        book_test::ScratchDir::SetUp();
        init_attack_table();
        new_position(*board);
    }

    // A game of random legal moves from the initial position, at most
    // `plies` long, with the SAN of each move.
    void random_game(uint64_t seed, int plies, std::vector<Move>& moves, std::vector<std::string>& san) {
        // The seed fixes the whole game, so a failing seed can be replayed.
        Rng rng{seed};
        new_position(*board);
        for (int i = 0; i < plies; ++i) {
            const std::vector<Move> legal = legal_moves(*board);
            // A mate or stalemate ends the game before the ply limit.
            if (legal.empty()) break;
            const Move m = legal[size_t(rng.below(int(legal.size())))];
            // The SAN is taken before the move is made, because it is read from the position the
            // move is played in.
            san.push_back(move_to_san(*board, m));
            moves.push_back(m);
            make_move(*board, m);
        }
    }
};

// Every score it builds is marked known.
std::vector<PlyScore> scores_of(std::initializer_list<int> values) {
    std::vector<PlyScore> scores;
    for (int v : values) scores.push_back(PlyScore{true, v});
    return scores;
}

}  // namespace

// Blank lines, `#` lines and text after `#` are skipped, and leading spaces are allowed.
TEST_F(GenGames, OpeningLinesAreReadAndChecked) {
    std::vector<OpeningLine> lines;
    std::string error;
    ASSERT_TRUE(parse_opening_lines("# header\n\ne4 e5 Nf3 # King's pawn\n  d4 d5\n", *board, lines, error));
    EXPECT_EQ(lines, (std::vector<OpeningLine>{{"e4", "e5", "Nf3"}, {"d4", "d5"}}));

    // "Ke7" is illegal after d4, and the error names row 3, so comment lines count as rows. A file
    // holding nothing but comments is rejected.
    EXPECT_FALSE(parse_opening_lines("e4 e5\n# x\nd4 Ke7\n", *board, lines, error));
    EXPECT_NE(error.find("row 3"), std::string::npos) << error;
    EXPECT_FALSE(parse_opening_lines("# nothing\n", *board, lines, error));
}

TEST_F(GenGames, OpeningsAreLegalSharedByPairsAndFixedBySeed) {
    std::vector<OpeningLine> lines;
    std::string error;
    ASSERT_TRUE(load_opening_lines(VELKAN_TEST_DATA "/../../data/opening_lines.txt", *board, lines, error))
        << error;
    std::set<int> cuts, tails;
    for (int index = 0; index < 400; index += 2) {
        const Opening first = make_opening(lines, 1, index, *board);
        const Opening second = make_opening(lines, 1, index + 1, *board);
        EXPECT_EQ(first.moves, second.moves) << index;
        EXPECT_EQ(first.moves, make_opening(lines, 1, index, *board).moves) << index;
        EXPECT_EQ(first.line_index, (index / 2) % int(lines.size()));

        const OpeningLine& line = lines[size_t(first.line_index)];
        // The cut into the line falls between `min_line_plies` and `max_line_plies`, and both
        // bounds are capped at the line's length.
        EXPECT_GE(first.line_plies, std::min<int>(min_line_plies, int(line.size())));
        EXPECT_LE(first.line_plies, std::min<int>(max_line_plies, int(line.size())));
        // The plies after the cut are the random tail.
        const int tail = int(first.moves.size()) - first.line_plies;
        EXPECT_GE(tail, 0);
        EXPECT_LE(tail, max_random_plies);
        cuts.insert(first.line_plies);
        tails.insert(tail);

        // Every move legal where it is played, the line's moves first.
        new_position(*board);
        // The opening is replayed on a fresh board: every move must be legal, and the first
        // `line_plies` moves must be the line's own SAN.
        for (size_t i = 0; i < first.moves.size(); ++i) {
            const std::vector<Move> legal = legal_moves(*board);
            ASSERT_NE(std::find(legal.begin(), legal.end(), first.moves[i]), legal.end()) << index << " " << i;
            if (int(i) < first.line_plies) {
                // A copy, because `san_to_move` is handed a writable buffer.
                std::string text = line[i];
                Move m = 0;
                ASSERT_TRUE(san_to_move(*board, text.data(), m));
                EXPECT_EQ(m, first.moves[i]);
            }
            make_move(*board, first.moves[i]);
        }
    }
    // Over 200 pairs every tail length from 0 to 3 occurs, and the cut lands in more than eight
    // places.
    EXPECT_EQ(tails, (std::set<int>{0, 1, 2, 3}));
    EXPECT_GT(cuts.size(), 8u);
    // Another seed cuts the lines elsewhere.
    int differ = 0;
    // These are the first 20 pairs under seeds 1 and 2.
    for (int index = 0; index < 40; index += 2)
        differ += make_opening(lines, 1, index, *board).moves != make_opening(lines, 2, index, *board).moves;
    EXPECT_GT(differ, 10);
}

TEST(GenGamesSchedule, PairsSwapColoursAndMixTheEngines) {
    // These are the base node count and depth, as the names "n1500" and "d5" show. The cases also
    // allow 1875 nodes and depth 6.
    const Limits limits{1500, 5};
    int stockfish_moves = 0, toga_moves = 0, mixed_pairs = 0;
    for (int pair = 0; pair < 20; ++pair) {
        Player w0, b0, w1, b1;
        schedule_players(2 * pair, limits, w0, b0);
        schedule_players(2 * pair + 1, limits, w1, b1);
        // Within a pair the colours swap, so each engine plays both sides of one opening.
        EXPECT_EQ(player_name(w0), player_name(b1)) << pair;
        EXPECT_EQ(player_name(b0), player_name(w1)) << pair;
        // The two games of a pair must not be the same game twice.
        EXPECT_NE(player_name(w0), player_name(b0)) << pair;
        for (const Player* p : {&w0, &b0}) {
            if (p->kind == EngineKind::stockfish) {
                EXPECT_TRUE(p->limit == 1500 || p->limit == 1875);
                ++stockfish_moves;
            } else {
                EXPECT_TRUE(p->limit == 5 || p->limit == 6);
                ++toga_moves;
            }
        }
        // Counts the pairs that set the two engines against each other.
        mixed_pairs += w0.kind != b0.kind;
    }
    EXPECT_GT(stockfish_moves, 2 * toga_moves);
    EXPECT_GT(toga_moves, 0);
    EXPECT_GT(mixed_pairs, 0);
    EXPECT_EQ(player_name(Player{EngineKind::stockfish, 1500}), "stockfish n1500");
    EXPECT_EQ(player_name(Player{EngineKind::toga, 5}), "toga2 d5");
}

// Forty random games of up to 300 plies each, read back through SAN and UCI text.
TEST_F(GenGames, SanOfRandomGamesReadsBackAsTheSameMoves) {
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        std::vector<Move> moves;
        std::vector<std::string> san;
        random_game(seed, 300, moves, san);
        new_position(*board);
        for (size_t i = 0; i < moves.size(); ++i) {
            std::string text = san[i];
            Move m = 0;
            ASSERT_TRUE(san_to_move(*board, text.data(), m)) << san[i] << " seed " << seed;
            ASSERT_EQ(m, moves[i]) << san[i] << " seed " << seed;
            EXPECT_EQ(uci_to_move(*board, move_to_uci(m)), m);
            make_move(*board, m);
        }
    }
}

TEST_F(GenGames, SanMarksAndDisambiguation) {
    // A zero move from `uci_to_move` marks an illegal move and is returned as "illegal".
    auto san_of = [&](const char* fen, const char* uci) {
        set_fen(*board, fen);
        const Move m = uci_to_move(*board, uci);
        return m ? move_to_san(*board, m) : std::string("illegal");
    };
    // Knights on b1 and f3 both reach d2; rooks on a1 and a5 both reach a3.
    EXPECT_EQ(san_of("4k3/8/8/R7/8/5N2/8/RN2K3 w - - 0 1", "b1d2"), "Nbd2");
    // Both rooks stand on the a-file, so the rank tells them apart.
    EXPECT_EQ(san_of("4k3/8/8/R7/8/5N2/8/RN2K3 w - - 0 1", "a5a3"), "R5a3");
    // Queens on a1, a3 and c1 all reach b2: a1 needs file and rank.
    EXPECT_EQ(san_of("4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", "a1b2"), "Qa1b2");
    EXPECT_EQ(san_of("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8"), "O-O-O");
    EXPECT_EQ(san_of("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1"), "O-O");
    // The new queen checks along the eighth rank; the knight gives no check.
    EXPECT_EQ(san_of("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q"), "b8=Q+");
    EXPECT_EQ(san_of("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8n"), "b8=N");
    EXPECT_EQ(san_of("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6"), "exd6");
    EXPECT_EQ(san_of("rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq - 0 2", "d8h4"), "Qh4#");
    // The board still holds the last position set above, which has black to move.
    EXPECT_EQ(move_to_uci(uci_to_move(*board, "e8e7")), "e8e7");
    EXPECT_EQ(uci_to_move(*board, "e1e2"), 0u);  // black to move
}

// The exact cp 35 outlasts the later lower bound, and `info string` lines are ignored. The second
// argument of `white_view_score` picks the sign: false turns 35 into -35.
TEST(GenGamesScores, InfoLinesGiveTheLastExactScore) {
    SearchReport report;
    read_engine_line("info depth 5 seldepth 8 multipv 1 score cp 35 nodes 900 pv e2e4", report);
    read_engine_line("info depth 6 score cp 60 lowerbound nodes 1200", report);
    read_engine_line("info string score cp 999", report);
    read_engine_line("bestmove e2e4 ponder e7e5", report);
    EXPECT_EQ(report.best, "e2e4");
    EXPECT_EQ(white_view_score(report, true).white_cp, 35);
    EXPECT_EQ(white_view_score(report, false).white_cp, -35);

    report = SearchReport();
    read_engine_line("info depth 6 score cp -60 upperbound nodes 1200", report);
    EXPECT_EQ(white_view_score(report, true).white_cp, -60);  // a bound is better than nothing
    read_engine_line("info depth 9 score cp 5000 nodes 1500", report);
    // Exact scores beyond `cp_limit` are clipped to it.
    EXPECT_EQ(white_view_score(report, true).white_cp, cp_limit);

    report = SearchReport();
    read_engine_line("info depth 9 score mate 3 pv a b c", report);
    // Mate in n comes out as `mate_score - (2n - 1)` (mate 3 gives -5), and mated in n as
    // `-(mate_score - 2n)`. Both are then turned to white's view.
    EXPECT_EQ(white_view_score(report, false).white_cp, -(mate_score - 5));
    read_engine_line("info depth 9 score mate -2", report);
    EXPECT_EQ(white_view_score(report, true).white_cp, -(mate_score - 4));
    EXPECT_FALSE(white_view_score(SearchReport(), true).known);
}

// By these cases, a win needs the last four scores to be known, of one sign and at least 1000 in
// size. 1000 itself counts, and earlier scores do not.
TEST(GenGamesRules, WinsAndDrawsAreAdjudicatedFromTheScores) {
    EXPECT_EQ(adjudicate(scores_of({0, 1000, 1200, 1000, 2990}), 30), result_white);
    EXPECT_EQ(adjudicate(scores_of({-1000, -1500, -1001, -2990}), 30), result_black);
    EXPECT_EQ(adjudicate(scores_of({1000, 1200, 999, 2990}), 30), result_none);
    EXPECT_EQ(adjudicate(scores_of({1000, 1200, -1200, 2990}), 30), result_none);
    EXPECT_EQ(adjudicate(scores_of({1000, 1200, 2990}), 30), result_none);
    std::vector<PlyScore> gap = scores_of({1000, 1200, 1300, 1400});
    gap[1].known = false;
    EXPECT_EQ(adjudicate(gap, 30), result_none);

    // A draw needs the ply to be at least `draw_first_ply` and the last ten scores to be within 10
    // of zero. A single 11 breaks it, and nine scores are too few.
    const std::vector<PlyScore> quiet = scores_of({50, 10, -10, 0, 3, -4, 10, 0, 0, 1, -2});
    EXPECT_EQ(adjudicate(quiet, draw_first_ply - 1), result_none);
    EXPECT_EQ(adjudicate(quiet, draw_first_ply), result_draw);
    EXPECT_EQ(adjudicate(scores_of({10, -10, 0, 3, -4, 10, 0, 11, 1, -2}), 100), result_none);
    EXPECT_EQ(adjudicate(scores_of({10, -10, 0, 3, -4, 10, 0, 1, -2}), 100), result_none);
}

TEST_F(GenGames, RulesEndTheGame) {
    bool adjudicated = true;
    // The start position has no result and clears the adjudicated flag.
    EXPECT_EQ(rules_result(*board, adjudicated), result_none);
    EXPECT_FALSE(adjudicated);
    // Checkmate of white gives black the game; stalemate and king and bishop against king are
    // draws by rule.
    set_fen(*board, "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3");
    EXPECT_EQ(rules_result(*board, adjudicated), result_black);
    set_fen(*board, "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_EQ(rules_result(*board, adjudicated), result_draw);
    set_fen(*board, "7k/8/6K1/8/8/8/8/5B2 b - - 0 1");
    EXPECT_EQ(rules_result(*board, adjudicated), result_draw);
    EXPECT_FALSE(adjudicated);

    // Knights out and back: the third time the start position stands ends
    // the game.
    new_position(*board);
    // After four plies the start position has stood twice, and after eight plies three times.
    const char* shuffle[4] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    int plies = 0;
    while (rules_result(*board, adjudicated) == result_none) {
        make_move(*board, uci_to_move(*board, shuffle[plies % 4]));
        ++plies;
    }
    EXPECT_EQ(plies, 8);  // the start position stands for the third time
    EXPECT_FALSE(adjudicated);
    board->hply = game_ply_cap;
    // The halfmove clock is zeroed so that only the ply cap can end this game.
    board->halfmove_clock = 0;
    EXPECT_EQ(rules_result(*board, adjudicated), result_draw);
    EXPECT_TRUE(adjudicated);
}

TEST_F(GenGames, PgnReadsBackThroughTheTunersReader) {
    GameRecord game;
    game.index = 17;
    game.white_player = Player{EngineKind::toga, 5};
    game.black_player = Player{EngineKind::stockfish, 1500};
    random_game(7, 160, game.moves, game.san);
    ASSERT_GE(game.moves.size(), 20u);
    for (size_t i = 0; i < game.moves.size(); ++i)
        game.scores.push_back(i < 6 ? PlyScore() : PlyScore{true, int(i % 7 == 0 ? -2990 : i * 3)});
    game.result = result_black;
    game.adjudicated = true;
    const std::string text = game_to_pgn(game);
    EXPECT_NE(text.find("[Round \"17\"]\n[White \"toga2 d5\"]\n[Black \"stockfish n1500\"]\n[Result \"0-1\"]\n"
                        "[Termination \"adjudication\"]\n\n1. "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("{-2990}"), std::string::npos);
    // Checks that every PGN line stays under 80 characters.
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LT(end - start, 80u) << text.substr(start, end - start);

    // Two games in one file, as a chunk holds them.
    GameRecord second = game;
    second.index = 18;
    second.result = result_draw;
    second.adjudicated = false;
    book_test::write_text(path("games.pgn"), text + game_to_pgn(second));
    std::vector<TuneGame> games;
    TuneCounts counts;
    std::string error;
    // Black's win reads back as 0.0 and the draw as 0.5.
    ASSERT_TRUE(read_tune_games(path("games.pgn").c_str(), TuneSampling{0}, games, counts, error)) << error;
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[0].moves, game.moves);
    EXPECT_DOUBLE_EQ(games[0].result, 0.0);
    EXPECT_DOUBLE_EQ(games[1].result, 0.5);
    ASSERT_EQ(games[0].scores.size(), game.moves.size());
    for (size_t i = 0; i < game.moves.size(); ++i)
        EXPECT_EQ(games[0].scores[i], game.scores[i].known ? game.scores[i].white_cp : no_engine_score) << i;
}
