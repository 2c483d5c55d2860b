#pragma once
// Making labelled training games from stronger engines than ours (the
// program gen_games): openings from the lines of data/opening_lines.txt with
// a few random plies after them, the players of each game by a fixed
// schedule, the game-end and adjudication rules, the UCI score lines the
// engines report and the PGN text the games are written in. Everything here
// but the engine processes works without an engine, so it is tested on its
// own; the board work is the engine's own (move generation, make move, the
// game-end tests of the protocol code).

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "search/search_state.h"

// ---------------------------------------------------------------- constants

// Openings: a book line is cut after at least this many plies and at most
// this many, then up to `max_random_plies` random legal plies follow.
constexpr int min_line_plies = 4;
constexpr int max_line_plies = 16;
constexpr int max_random_plies = 3;

// A game not over by this ply is a draw: the long tail of shuffling
// endgames adds positions of little value.
constexpr int game_ply_cap = 400;

// Win adjudication: the last `win_plies` reported scores, from white's
// side, all at least `win_margin` for the same side.
constexpr int win_margin = 1000;
constexpr int win_plies = 4;
// Draw adjudication from `draw_first_ply` on: the last `draw_plies`
// reported scores all within `draw_margin` of zero.
constexpr int draw_first_ply = 80;
constexpr int draw_plies = 10;
constexpr int draw_margin = 10;

// Mate scores are written as mate_score less the plies to mate; centipawn
// scores are clamped to cp_limit so the two never meet.
constexpr int mate_score = 3000;
constexpr int cp_limit = 2000;

// Results, in the PGN reader's codes.
constexpr int result_none = 0;
constexpr int result_white = 1;
constexpr int result_black = 2;
constexpr int result_draw = 3;

// ------------------------------------------------------------------ records

// The two engines the games are played by.
enum class EngineKind : uint8_t { stockfish, toga };

// A player of one game: which engine and its search limit. Stockfish
// searches a node count; toga2 (Fruit-based) ignores `go nodes` and so
// searches to a fixed depth, which is just as repeatable.
struct Player {
    EngineKind kind = EngineKind::stockfish;
    int limit = 0;  // nodes for stockfish, depth for toga2
};

// The search limits of the two engines, from the command line.
struct Limits {
    int sf_nodes = 0;
    int toga_depth = 0;
};

// The moves every game of a pair starts with: a cut book line, then
// random plies.
struct Opening {
    std::vector<Move> moves;
    int line_index = 0;
    int line_plies = 0;    // how many of `moves` came from the book line
};

// One book line: SAN texts from the initial position.
using OpeningLine = std::vector<std::string>;

// A score an engine reported for the move it played, from white's side in
// centipawns (mates as +-(mate_score - plies)).
struct PlyScore {
    bool known = false;
    int white_cp = 0;
};

// One game as it is played and written. `scores` has one entry per move;
// moves of the opening have none known.
struct GameRecord {
    int index = 0;
    Player white_player;
    Player black_player;
    std::vector<Move> moves;
    std::vector<std::string> san;
    std::vector<PlyScore> scores;
    int result = result_none;
    bool adjudicated = false;
};

// A small deterministic generator (SplitMix64): the same numbers on every
// platform, unlike the standard distributions.
struct Rng {
    uint64_t state = 0;
    uint64_t next();
    int below(int n);  // uniform enough in [0, n)
};

// What an engine said while searching one move.
struct SearchReport {
    std::string best;       // the bestmove word, e.g. "e2e4"
    bool has_score = false;
    bool mate = false;
    int value = 0;          // centipawns, or moves to mate (negative: mated)
};

// A running engine process and its pipes.
struct EngineProcess {
    pid_t pid = -1;
    int to_engine = -1;
    int from_engine = -1;
    std::string pending;  // bytes read past the last line handed out
    std::string path;
};

// ---------------------------------------------------------------- functions

// Reads the opening lines file into `lines` (replacing what they held): one
// line of SAN moves per row, text after '#' ignored, blank rows skipped. False with `error` set when the file
// cannot be read, has no line, or a move is not legal (checked on `board`).
bool load_opening_lines(const char* path, SearchState& board, std::vector<OpeningLine>& lines,
                        std::string& error);
// The same from text in memory.
bool parse_opening_lines(const std::string& text, SearchState& board, std::vector<OpeningLine>& lines,
                         std::string& error);

// The opening of game `index`: the two games of a pair (index / 2) share
// it; the line cycles through `lines` by pair, and the cut and the random
// plies come from the seed and the pair alone.
Opening make_opening(const std::vector<OpeningLine>& lines, uint64_t seed, int index, SearchState& board);

// The players of game `index`: by pairs, mostly stockfish against itself,
// some toga2 against stockfish and some toga2 against itself, colours
// swapped within the pair. In a pair of one engine the second player
// searches a quarter more nodes (stockfish) or one ply deeper (toga2), so
// that the two games differ.
void schedule_players(int index, const Limits& limits, Player& white_player, Player& black_player);
// "stockfish n1500", "toga2 d5".
std::string player_name(const Player& player);

// The legal moves of the side to move, in generation order. Uses the
// current ply's move list as scratch.
std::vector<Move> legal_moves(SearchState& board);
// SAN of a legal move, with '+' or '#'; the position is left unchanged.
std::string move_to_san(SearchState& board, Move m);
// Coordinate text as UCI writes it: e2e4, e7e8q.
std::string move_to_uci(Move m);
// The legal move named by a UCI word, or 0.
Move uci_to_move(SearchState& board, const std::string& text);

// Folds one "info" line into the report (the last score line without a
// bound wins over bound lines); reads a "bestmove" line's move. Other
// lines change nothing.
void read_engine_line(const std::string& line, SearchReport& report);
// The report's score from white's side; `white_to_move` is the mover.
PlyScore white_view_score(const SearchReport& report, bool white_to_move);

// The game's result by the rules and the ply cap (result_none while it goes
// on); `adjudicated` is set for the cap.
int rules_result(SearchState& board, bool& adjudicated);
// The adjudication of the scores so far (result_none: play on). `plies` is
// the number of moves played.
int adjudicate(const std::vector<PlyScore>& scores, int plies);

// The game as PGN: tags, then SAN moves with their score comments, wrapped
// below 80 columns, then the result and a blank line.
std::string game_to_pgn(const GameRecord& record);
// The PGN result marker of a result code.
const char* result_text(int result);

// Engine processes: start (with `uci`, the options and `isready`), one line
// of input, the next line of output (false at the end of the output or
// after `timeout_ms`), and the end (`quit`, then wait).
bool engine_start(EngineProcess& engine, const std::string& path, EngineKind kind, std::string& error);
bool engine_send(EngineProcess& engine, const std::string& line);
bool engine_read_line(EngineProcess& engine, std::string& line, int timeout_ms);
void engine_stop(EngineProcess& engine);
// `ucinewgame` and `isready` / `readyok`.
bool engine_new_game(EngineProcess& engine);
// Sends the position and the limit and reads the report up to `bestmove`.
bool engine_search(EngineProcess& engine, const std::string& moves, const Player& player, SearchReport& report);
