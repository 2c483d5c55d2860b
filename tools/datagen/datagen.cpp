/*
 * Supplies the pieces of playing and recording engine games: a seeded SplitMix-style generator,
 * opening lines checked by playing them, a per-pair opening and player schedule, SAN and UCI move
 * text built from filtered legal moves, UCI output parsing, game-end rules, PGN text and engine
 * child processes on pipes. engine_search feeds each output line to read_engine_line, and
 * white_view_score turns the resulting report into the PlyScore that adjudicate judges and
 * game_to_pgn writes as a comment. legal_moves, and so move_to_san and uci_to_move, use the
 * board's current ply move list as scratch, so a list generated there beforehand does not survive
 * these calls.
 */
#include "datagen/datagen.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "board/attacks.h"
#include "board/make_move.h"
#include "board/move_input.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "protocol/game.h"
#include "protocol/game_control.h"

// Handed to posix_spawn so each engine starts with this process's environment.
extern char** environ;

namespace {

// Game pairs are spread over the schedule's ten slots: six of stockfish
// against itself, three of toga2 against stockfish (white in one game of
// the pair, black in the other) and one of toga2 against itself. Each
// player has white in one game of the pair and black in the other.
constexpr int schedule_slots = 10;
constexpr int sf_only_slots = 6;
// The one slot left after these, slot 9, is toga2 against itself.
constexpr int mixed_slots = 3;

// Waiting for an engine: the start-up answers, and one move's search
// (far above the few milliseconds a move takes: only a hung engine waits
// that long).
constexpr int start_timeout_ms = 20000;
// Applies to each wait for an output line, not to the whole search.
constexpr int search_timeout_ms = 60000;

// The PGN movetext is wrapped before this column.
constexpr size_t pgn_line_width = 79;

// Scrambles the bits of a 64-bit value so that consecutive inputs give unrelated outputs;
// Rng::next and make_opening's seeding both go through it.
uint64_t mix(uint64_t value) {
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

std::string square_name(int sq) {
    char text[3];
    square_to_text(sq, text);
    return text;
}

// After make_move the opponent is to move, so the test asks whether the side that moved left its
// own king attacked; this filters pseudo-legal moves.
bool is_legal(SearchState& board, Move m) {
    make_move(board, m);
    const bool legal = !attacked(board, board.to_move, king_square(board, board.not_to_move));
    unmake_move(board);
    return legal;
}

// The file and rank a piece move needs in SAN to tell it from the other
// legal moves of the same man to the same square.
std::string disambiguation(const std::vector<Move>& legal, Move m) {
    // Example: knights on b1 and f1 both able to reach d2 differ in file, giving "b"; rooks on a1
    // and a5 reaching a3 share the file, giving the rank "1"; with both shared, the full square is
    // written.
    bool ambiguous = false, same_file = false, same_rank = false;
    for (Move other : legal) {
        if (other == m || move_piece(other) != move_piece(m) || move_to(other) != move_to(m)) continue;
        if (is_castling(other)) continue;
        ambiguous = true;
        same_file |= file(move_from(other)) == file(move_from(m));
        same_rank |= rank(move_from(other)) == rank(move_from(m));
    }
    if (!ambiguous) return "";
    const std::string from = square_name(move_from(m));
    if (!same_file) return from.substr(0, 1);
    if (!same_rank) return from.substr(1, 1);
    return from;
}

// Splits a row of the lines file into its move words (text after '#' is a
// name).
std::vector<std::string> line_words(const std::string& row) {
    // When the row has no '#', find gives npos and substr keeps the whole row.
    std::istringstream in(row.substr(0, row.find('#')));
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Plays the SAN words from the initial position; false at the first word
// that is no legal move.
bool play_line(SearchState& board, const OpeningLine& line, size_t count, std::vector<Move>* moves) {
    // The board is reset on each call, so the line is always replayed from the start; on an
    // illegal word the board is left after the last good move.
    new_position(board);
    for (size_t i = 0; i < count && i < line.size(); ++i) {
        std::string text = line[i];
        Move m = 0;
        if (!san_to_move(board, text.data(), m)) return false;
        make_move(board, m);
        if (moves) moves->push_back(m);
    }
    return true;
}

// The value of `word` in an info line ("... score cp 35 ..."), from the
// word after it.
bool word_after(const std::vector<std::string>& words, size_t at, int& value) {
    if (at + 1 >= words.size()) return false;
    char* end = nullptr;
    const long parsed = std::strtol(words[at + 1].c_str(), &end, 10);
    // Rejects a word with no digits and one with anything after the number, such as "35x".
    if (end == words[at + 1].c_str() || *end) return false;
    value = int(parsed);
    return true;
}

}  // namespace

// ------------------------------------------------------------------ random

uint64_t Rng::next() { return mix(state += 0x9e3779b97f4a7c15ULL); }

// For n of 0 or 1 the answer is 0 and no number is drawn, so the state does not advance.
int Rng::below(int n) { return n <= 1 ? 0 : int(next() % uint64_t(n)); }

// ---------------------------------------------------------------- openings

bool parse_opening_lines(const std::string& text, SearchState& board, std::vector<OpeningLine>& lines,
                         std::string& error) {
    // Every row, including blank and comment-only ones, counts toward row_number, so the reported
    // row matches the file.
    lines.clear();
    std::istringstream in(text);
    int row_number = 0;
    for (std::string row; std::getline(in, row);) {
        ++row_number;
        OpeningLine line = line_words(row);
        if (line.empty()) continue;
        // Each line is played in full here, so make_opening can later replay any cut of it without
        // checking the result.
        if (!play_line(board, line, line.size(), nullptr)) {
            error = "illegal move in opening line at row " + std::to_string(row_number);
            return false;
        }
        lines.push_back(std::move(line));
    }
    // A false return always comes with `error` set: either the illegal row or this message.
    if (lines.empty()) error = "no opening lines";
    return !lines.empty();
}

bool load_opening_lines(const char* path, SearchState& board, std::vector<OpeningLine>& lines,
                        std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = std::string("cannot read ") + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return parse_opening_lines(text.str(), board, lines, error);
}

Opening make_opening(const std::vector<OpeningLine>& lines, uint64_t seed, int index, SearchState& board) {
    const int pair = index / 2;
    // The generator depends only on the seed and the pair, so both games of a pair, and reruns
    // with the same seed, get the same cut and the same random plies.
    Rng rng{mix(seed * 0x100000001b3ULL + uint64_t(pair) + 1)};
    Opening opening;
    opening.line_index = pair % int(lines.size());
    const OpeningLine& line = lines[opening.line_index];
    // Example: a ten-move line gives longest 10 and shortest 4, so line_plies is drawn from 4 to
    // 10; a three-move line gives 3 both ways and is played whole.
    const int longest = std::min(int(line.size()), max_line_plies);
    const int shortest = std::min(min_line_plies, longest);
    opening.line_plies = shortest + rng.below(longest - shortest + 1);
    play_line(board, line, size_t(opening.line_plies), &opening.moves);
    // Zero to max_random_plies random legal plies, stopping early if the position has no legal
    // move.
    const int random_plies = rng.below(max_random_plies + 1);
    for (int i = 0; i < random_plies; ++i) {
        const std::vector<Move> legal = legal_moves(board);
        if (legal.empty()) break;
        const Move m = legal[size_t(rng.below(int(legal.size())))];
        make_move(board, m);
        opening.moves.push_back(m);
    }
    return opening;
}

// ----------------------------------------------------------------- players

void schedule_players(int index, const Limits& limits, Player& white_player, Player& black_player) {
    const Player sf{EngineKind::stockfish, limits.sf_nodes};
    const Player toga{EngineKind::toga, limits.toga_depth};
    // Consecutive indices form a pair and ten pairs make a schedule cycle; example: index 12 is
    // slot 6, toga2 against stockfish, and index 13 is the same pair with colours swapped.
    const int slot = (index / 2) % schedule_slots;
    Player first = sf, second = sf;
    if (slot >= sf_only_slots + mixed_slots) {
        first = second = toga;
    } else if (slot >= sf_only_slots) {
        first = toga;
    }
    // Two equal players would play the same game with either colour: the
    // second one of a pair searches a little more.
    if (first.kind == second.kind)
        second.limit = first.kind == EngineKind::stockfish ? first.limit + first.limit / 4 : first.limit + 1;
    // Example with sf_nodes 1500 in a stockfish-only pair: the second player searches 1875 nodes,
    // and on odd indices it has white.
    const bool swapped = index % 2 == 1;
    white_player = swapped ? second : first;
    black_player = swapped ? first : second;
}

std::string player_name(const Player& player) {
    if (player.kind == EngineKind::stockfish) return "stockfish n" + std::to_string(player.limit);
    return "toga2 d" + std::to_string(player.limit);
}

// ------------------------------------------------------------------- moves

std::vector<Move> legal_moves(SearchState& board) {
    std::vector<Move> legal;
    // Empty when either king is missing or the history is full, before anything is generated.
    if (!board.piece_list[white_king] || !board.piece_list[black_king] || board.hply >= max_history)
        return legal;
    // Generation appends to the current ply's list, so it is emptied first; the list is copied out
    // before legality testing makes and unmakes moves.
    board.ply_rec->move_count = 0;
    generate_captures(board);
    generate_quiets(board);
    const std::vector<Move> pseudo(board.ply_rec->moves, board.ply_rec->moves + board.ply_rec->move_count);
    for (Move m : pseudo)
        if (is_legal(board, m)) legal.push_back(m);
    return legal;
}

std::string move_to_san(SearchState& board, Move m) {
    std::string text;
    const int type = piece_type[move_piece(m)];
    if (is_castling(m)) {
        // Castling is named by the king's target file: the g-file gives O-O, otherwise O-O-O.
        text = file(move_to(m)) == file(sq_g1) ? "O-O" : "O-O-O";
    } else if (type == pawn) {
        // A pawn capture is prefixed by its origin file, as in exd5.
        if (is_capture(m)) text = square_name(move_from(m)).substr(0, 1) + "x";
        text += square_name(move_to(m));
        if (is_promotion(m)) text += std::string("=") + piece_letters[piece_type[move_promote(m)]];
    } else {
        text = piece_letters[type];
        // Rivals are found among the legal moves of the unchanged position, before the move is
        // made.
        text += disambiguation(legal_moves(board), m);
        if (is_capture(m)) text += 'x';
        text += square_name(move_to(m));
    }
    make_move(board, m);
    // Checked after making the move: the opponent in check with no legal reply is mate.
    if (side_in_check(board)) text += legal_moves(board).empty() ? '#' : '+';
    unmake_move(board);
    return text;
}

std::string move_to_uci(Move m) {
    std::string text = square_name(move_from(m)) + square_name(move_to(m));
    // The promotion letter is lowercased, as in e7e8q.
    if (is_promotion(m)) text += char(std::tolower(piece_letters[piece_type[move_promote(m)]]));
    return text;
}

// Linear search comparing UCI text; a word naming no legal move, illegal ones included, gives 0.
Move uci_to_move(SearchState& board, const std::string& text) {
    for (Move m : legal_moves(board))
        if (move_to_uci(m) == text) return m;
    return 0;
}

// ------------------------------------------------------------------ scores

void read_engine_line(const std::string& line, SearchReport& report) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    if (words.empty()) return;
    if (words[0] == "bestmove") {
        // A bare "bestmove" leaves best empty, which engine_search counts as a failure.
        if (words.size() > 1) report.best = words[1];
        return;
    }
    // Only the first "score" of an info line is read; a following word other than cp or mate drops
    // the line.
    if (words[0] != "info") return;
    for (size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "string") return;  // free text follows
        if (words[i] != "score" || i + 1 >= words.size()) continue;
        const bool mate = words[i + 1] == "mate";
        int value = 0;
        if ((!mate && words[i + 1] != "cp") || !word_after(words, i + 1, value)) return;
        // The bound word sits three words on, after "score cp 35". Example: an exact cp 20
        // followed by "score cp 35 upperbound" keeps 20.
        const bool bound = i + 3 < words.size() && (words[i + 3] == "lowerbound" || words[i + 3] == "upperbound");
        // A bound line stands only until an exact score comes.
        if (bound && report.has_score) return;
        report.has_score = true;
        report.mate = mate;
        report.value = value;
        return;
    }
}

PlyScore white_view_score(const SearchReport& report, bool white_to_move) {
    PlyScore score;
    if (!report.has_score) return score;
    score.known = true;
    // The clamp keeps centipawn scores within 2000, below every mate score.
    int value = std::clamp(report.value, -cp_limit, cp_limit);
    if (report.mate) {
        // "mate 3": the mover mates with its third move, on its fifth ply;
        // "mate -2": the mover is mated on the fourth ply.
        const int plies = report.value > 0 ? 2 * report.value - 1 : -2 * report.value;
        value = report.value > 0 ? mate_score - plies : -(mate_score - plies);
    }
    // Engines score from the mover's side, so the value is negated when black is to move.
    score.white_cp = white_to_move ? value : -value;
    return score;
}

// ------------------------------------------------------------------- rules

int rules_result(SearchState& board, bool& adjudicated) {
    adjudicated = false;
    const int code = check_game_result(board, false);
    if (code == white_won) return result_white;
    if (code == black_won) return result_black;
    if (code == game_drawn) return result_draw;
    // Only the ply cap sets `adjudicated`; rule endings such as mate or a rules draw leave it
    // false.
    if (board.hply >= game_ply_cap) {
        adjudicated = true;
        return result_draw;
    }
    return result_none;
}

int adjudicate(const std::vector<PlyScore>& scores, int plies) {
    const int count = int(scores.size());
    // A win needs each of the last four scores known and beyond 1000 for the same side; an unknown
    // score is skipped but not counted, so it blocks the win.
    if (count >= win_plies) {
        int white_wins = 0, black_wins = 0;
        for (int i = count - win_plies; i < count; ++i) {
            if (!scores[size_t(i)].known) continue;
            white_wins += scores[size_t(i)].white_cp >= win_margin;
            black_wins += scores[size_t(i)].white_cp <= -win_margin;
        }
        if (white_wins == win_plies) return result_white;
        if (black_wins == win_plies) return result_black;
    }
    // The draw test runs only after the win test fails, and needs all ten recent scores known and
    // within 10 of zero.
    if (plies >= draw_first_ply && count >= draw_plies) {
        int quiet = 0;
        for (int i = count - draw_plies; i < count; ++i)
            quiet += scores[size_t(i)].known && std::abs(scores[size_t(i)].white_cp) <= draw_margin;
        if (quiet == draw_plies) return result_draw;
    }
    return result_none;
}

// --------------------------------------------------------------------- PGN

const char* result_text(int result) {
    if (result == result_white) return "1-0";
    if (result == result_black) return "0-1";
    if (result == result_draw) return "1/2-1/2";
    return "*";
}

std::string game_to_pgn(const GameRecord& record) {
    std::string out;
    auto tag = [&](const char* name, const std::string& value) {
        out += std::string("[") + name + " \"" + value + "\"]\n";
    };
    tag("Event", "velkan training games");
    tag("Site", "velkan gen_games");
    tag("Date", "????.??.??");
    tag("Round", std::to_string(record.index));
    tag("White", player_name(record.white_player));
    tag("Black", player_name(record.black_player));
    tag("Result", result_text(record.result));
    if (record.adjudicated) tag("Termination", "adjudication");
    out += "\n";

    std::string line;
    // A token starts a new line when a space and the token would pass 79 columns; a token longer
    // than that still goes on a line of its own.
    auto put = [&](const std::string& token) {
        if (!line.empty() && line.size() + 1 + token.size() > pgn_line_width) {
            out += line + "\n";
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += token;
    };
    for (size_t i = 0; i < record.san.size(); ++i) {
        // Games start from the initial position, so even indices are white's moves and take the
        // move number.
        if (i % 2 == 0) put(std::to_string(i / 2 + 1) + ".");
        put(record.san[i]);
        if (i < record.scores.size() && record.scores[i].known) {
            const int cp = record.scores[i].white_cp;
            // Written as {+35} or {-12}, zero as {+0}: the form the tuner's PGN reader takes as an
            // engine score.
            put(std::string("{") + (cp >= 0 ? "+" : "") + std::to_string(cp) + "}");
        }
    }
    put(result_text(record.result));
    // The last partial line is flushed, then a blank line separates this game from the next.
    out += line + "\n\n";
    return out;
}

// ----------------------------------------------------------------- engines

bool engine_send(EngineProcess& engine, const std::string& line) {
    const std::string text = line + "\n";
    size_t done = 0;
    // Loops over partial writes, retrying on EINTR; a zero or failed write ends with false.
    while (done < text.size()) {
        const ssize_t n = write(engine.to_engine, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

bool engine_read_line(EngineProcess& engine, std::string& line, int timeout_ms) {
    for (;;) {
        // `pending` keeps the bytes read past the last newline for the next call; a trailing '\r'
        // is dropped for CRLF output.
        const size_t end = engine.pending.find('\n');
        if (end != std::string::npos) {
            line = engine.pending.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            engine.pending.erase(0, end + 1);
            return true;
        }
        pollfd poll_fd{engine.from_engine, POLLIN, 0};
        // The timeout restarts on each wait, so a slowly arriving line can take longer than
        // timeout_ms in all; a timeout, a poll error or end of file gives false.
        const int ready = poll(&poll_fd, 1, timeout_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char buffer[4096];
        const ssize_t n = read(engine.from_engine, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        engine.pending.append(buffer, size_t(n));
    }
}

namespace {

// Reads lines until one starts with `word`.
bool wait_for(EngineProcess& engine, const char* word, int timeout_ms) {
    // Lines before the wanted one are discarded; rfind at position 0 is a prefix test.
    std::string line;
    while (engine_read_line(engine, line, timeout_ms))
        if (line.rfind(word, 0) == 0) return true;
    return false;
}

}  // namespace

bool engine_start(EngineProcess& engine, const std::string& path, EngineKind kind, std::string& error) {
    int to_child[2], from_child[2];
    // Close-on-exec keeps the pipe ends out of the child except for the two duplicated onto its
    // stdin and stdout.
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) {
        error = "cannot make pipes";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    const int failed = posix_spawn(&engine.pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends so that a read sees end of file once the engine exits.
    close(to_child[0]);
    close(from_child[1]);
    engine.to_engine = to_child[1];
    engine.from_engine = from_child[0];
    engine.path = path;
    if (failed) {
        error = "cannot start " + path;
        // pid -1 makes engine_stop do nothing for an engine that never started.
        engine.pid = -1;
        return false;
    }
    bool ok = engine_send(engine, "uci") && wait_for(engine, "uciok", start_timeout_ms);
    ok = ok && engine_send(engine, "setoption name Hash value 16");
    if (kind == EngineKind::stockfish) {
        ok = ok && engine_send(engine, "setoption name Threads value 1");
    } else {
        // toga2 names its thread option differently and would otherwise
        // play from its own book.
        ok = ok && engine_send(engine, "setoption name Number of Threads value 1") &&
             engine_send(engine, "setoption name OwnBook value false");
    }
    // The readyok answer confirms the engine has taken the options sent before it.
    ok = ok && engine_send(engine, "isready") && wait_for(engine, "readyok", start_timeout_ms);
    if (!ok) error = path + " did not answer uci and isready";
    return ok;
}

bool engine_new_game(EngineProcess& engine) {
    return engine_send(engine, "ucinewgame") && engine_send(engine, "isready") &&
           wait_for(engine, "readyok", start_timeout_ms);
}

bool engine_search(EngineProcess& engine, const std::string& moves, const Player& player, SearchReport& report) {
    report = SearchReport();
    // The engine is given the whole game from the initial position each move, as space-separated
    // UCI words.
    const std::string position = moves.empty() ? "position startpos" : "position startpos moves " + moves;
    const std::string go = player.kind == EngineKind::stockfish ? "go nodes " + std::to_string(player.limit)
                                                                : "go depth " + std::to_string(player.limit);
    if (!engine_send(engine, position) || !engine_send(engine, go)) return false;
    std::string line;
    // Each info line is folded into the report until the bestmove line; a timeout or closed output
    // gives false.
    while (engine_read_line(engine, line, search_timeout_ms)) {
        read_engine_line(line, report);
        if (line.rfind("bestmove", 0) == 0) return !report.best.empty();
    }
    return false;
}

void engine_stop(EngineProcess& engine) {
    // A pid of zero or below marks an engine never started or already stopped.
    if (engine.pid <= 0) return;
    engine_send(engine, "quit");
    close(engine.to_engine);
    close(engine.from_engine);
    int status = 0;
    // Blocks until the engine exits after quit.
    waitpid(engine.pid, &status, 0);
    engine.pid = -1;
}
