// Makes training games for fitting the evaluation: Debian's stockfish and
// toga2, driven over UCI pipes, play each other from the lines of
// data/opening_lines.txt (cut after 4 to 16 plies, then 0 to 3 random legal
// plies; each opening twice with colours swapped), and every engine move is
// written with the mover's score from white's side as a PGN comment.
//
//   gen_games --out DIR --seed 1 --chunk-size 200 --first-chunk A --last-chunk B
//             [--sf-nodes N] [--toga-depth D] [--lines FILE]
//             [--stockfish PATH] [--toga PATH]
//
// Chunk c holds games c*size .. c*size+size-1 in DIR/games_NNNN.pgn.xz,
// compressed through the xz program into a temporary file that is renamed
// only when the chunk is complete; chunks already there are skipped, so a
// stopped run resumes when the same command is run again. Everything about
// game i (opening, random plies, players) depends only on the seed and i.
//
// The limits: about 16,000 games in an hour of wall time with two workers
// on a 2-core machine that is also building leaves some 3 ms a move.
// Measured here (whole games through this program, engine time and pipes),
// stockfish costs about 2.0 ms a move at 1,500 nodes and 2.8 ms at 2,500
// (a large part is a fixed cost per move), toga2 about 2.8 ms at depth 4,
// 4 ms at depth 5 and 5.6 ms at depth 6. toga2 (built on Fruit 2.1) does
// not obey `go nodes` (it searches on until `stop`), so it is limited by
// depth, which repeats exactly where a stop by the clock would not. The
// defaults are stockfish 1,500 nodes and toga2 depth 5 (the second player
// of a one-engine pair: 1,875 nodes, depth 6): with the schedule's mix a
// move costs about 2.7 ms of CPU, a game of some 120 plies about 0.3 s, and
// 16,000 games some 40 minutes on two idle cores. Beside other (niced)
// builds, a worker made a chunk of 200 games in about 1.4 minutes (3.5 ms
// a ply of wall time, toga2 taking two fifths of the engines' time), so the
// whole set takes about an hour.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "board/board.h"
#include "board/make_move.h"
#include "board/notation.h"
#include "datagen/datagen.h"

namespace {

struct Options {
    std::string out_dir;
    uint64_t seed = 1;
    int chunk_size = 200;
    int first_chunk = 0;
    int last_chunk = 0;
    Limits limits{1500, 5};
    std::string lines_path = "data/opening_lines.txt";
    std::string stockfish_path = "/usr/games/stockfish";
    std::string toga_path = "/usr/games/toga2";
};

// The worker's two engine processes, started when first needed.
struct Engines {
    EngineProcess stockfish;
    EngineProcess toga;
    const Options* options = nullptr;
};

// What one chunk came to, for its progress line.
struct ChunkCounts {
    int games = 0;
    long plies = 0;
    int results[4] = {};
    int adjudicated = 0;
};

EngineProcess* engine_for(Engines& engines, EngineKind kind, std::string& error) {
    EngineProcess& engine = kind == EngineKind::stockfish ? engines.stockfish : engines.toga;
    const std::string& path = kind == EngineKind::stockfish ? engines.options->stockfish_path
                                                            : engines.options->toga_path;
    if (engine.pid <= 0 && !engine_start(engine, path, kind, error)) return nullptr;
    return &engine;
}

// Plays game `index` on `board`. False (with `error`) when an engine fails
// or plays a move that is not legal.
bool play_game(int index, const Options& options, const std::vector<OpeningLine>& lines, Engines& engines,
               SearchState& board, GameRecord& game, std::string& error) {
    game = GameRecord();
    game.index = index;
    schedule_players(index, options.limits, game.white_player, game.black_player);
    const Opening opening = make_opening(lines, options.seed, index, board);

    std::string uci_moves;
    auto play = [&](Move m, PlyScore score) {
        game.san.push_back(move_to_san(board, m));
        game.moves.push_back(m);
        game.scores.push_back(score);
        if (!uci_moves.empty()) uci_moves += ' ';
        uci_moves += move_to_uci(m);
        make_move(board, m);
    };
    new_position(board);
    for (Move m : opening.moves) play(m, PlyScore());

    EngineProcess* white_engine = engine_for(engines, game.white_player.kind, error);
    EngineProcess* black_engine = engine_for(engines, game.black_player.kind, error);
    if (!white_engine || !black_engine) return false;
    if (!engine_new_game(*white_engine) || (black_engine != white_engine && !engine_new_game(*black_engine))) {
        error = "an engine did not answer ucinewgame";
        return false;
    }
    for (;;) {
        game.result = rules_result(board, game.adjudicated);
        if (game.result != result_none) return true;
        const bool white_moves = board.to_move == white;
        EngineProcess& engine = white_moves ? *white_engine : *black_engine;
        SearchReport report;
        if (!engine_search(engine, uci_moves, white_moves ? game.white_player : game.black_player, report)) {
            error = engine.path + " failed to search in game " + std::to_string(index);
            return false;
        }
        const Move m = uci_to_move(board, report.best);
        if (!m) {
            error = engine.path + " played " + report.best + " in game " + std::to_string(index);
            return false;
        }
        play(m, white_view_score(report, white_moves));
        game.result = adjudicate(game.scores, board.hply);
        if (game.result != result_none) {
            game.adjudicated = true;
            return true;
        }
    }
}

std::string chunk_path(const Options& options, int chunk) {
    char name[32];
    std::snprintf(name, sizeof name, "games_%04d.pgn.xz", chunk);
    return options.out_dir + "/" + name;
}

bool file_exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Plays the games of one chunk into a temporary file through xz and gives
// the file its name when all are written.
bool make_chunk(int chunk, const Options& options, const std::vector<OpeningLine>& lines, Engines& engines,
                SearchState& board, ChunkCounts& counts, std::string& error) {
    const std::string path = chunk_path(options, chunk);
    const std::string part = path + ".part";
    const std::string command = "xz -6 -c > '" + part + "'";
    FILE* pipe = popen(command.c_str(), "we");  // no engine may inherit it
    if (!pipe) {
        error = "cannot run xz";
        return false;
    }
    GameRecord game;
    bool ok = true;
    for (int i = 0; i < options.chunk_size && ok; ++i) {
        ok = play_game(chunk * options.chunk_size + i, options, lines, engines, board, game, error);
        if (!ok) break;
        const std::string text = game_to_pgn(game);
        ok = std::fwrite(text.data(), 1, text.size(), pipe) == text.size();
        if (!ok) error = "cannot write " + part;
        ++counts.games;
        counts.plies += long(game.moves.size());
        ++counts.results[game.result];
        counts.adjudicated += game.adjudicated;
    }
    const int status = pclose(pipe);
    if (ok && status != 0) {
        error = "xz failed on " + part;
        ok = false;
    }
    if (ok && std::rename(part.c_str(), path.c_str()) != 0) {
        error = "cannot rename " + part;
        ok = false;
    }
    if (!ok) std::remove(part.c_str());
    return ok;
}

bool read_int(const char* text, long long low, long long high, long long& value) {
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return end != text && !*end && value >= low && value <= high;
}

bool parse_options(int argc, char** argv, Options& options) {
    bool have_out = false, have_first = false, have_last = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        long long number = 0;
        const bool is_number = read_int(value, 0, 1000000000, number);
        if (name == "--out") {
            options.out_dir = value;
            have_out = true;
        } else if (name == "--lines") {
            options.lines_path = value;
        } else if (name == "--stockfish") {
            options.stockfish_path = value;
        } else if (name == "--toga") {
            options.toga_path = value;
        } else if (!is_number) {
            std::fprintf(stderr, "gen_games: bad option %s %s\n", argv[i], value);
            return false;
        } else if (name == "--seed") {
            options.seed = uint64_t(number);
        } else if (name == "--chunk-size" && number > 0) {
            options.chunk_size = int(number);
        } else if (name == "--first-chunk") {
            options.first_chunk = int(number);
            have_first = true;
        } else if (name == "--last-chunk") {
            options.last_chunk = int(number);
            have_last = true;
        } else if (name == "--sf-nodes" && number > 0) {
            options.limits.sf_nodes = int(number);
        } else if (name == "--toga-depth" && number > 0) {
            options.limits.toga_depth = int(number);
        } else {
            std::fprintf(stderr, "gen_games: bad option %s %s\n", argv[i], value);
            return false;
        }
    }
    if (argc % 2 == 0 || !have_out || !have_first || !have_last || options.last_chunk < options.first_chunk) {
        std::fprintf(stderr,
                     "usage: gen_games --out DIR --seed S --chunk-size N --first-chunk A --last-chunk B\n"
                     "                 [--sf-nodes N] [--toga-depth D] [--lines FILE]\n"
                     "                 [--stockfish PATH] [--toga PATH]\n");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse_options(argc, argv, options)) return 2;
    std::signal(SIGPIPE, SIG_IGN);
    init_attack_table();
    auto board = std::make_unique<SearchState>();
    std::vector<OpeningLine> lines;
    std::string error;
    if (!load_opening_lines(options.lines_path.c_str(), *board, lines, error)) {
        std::fprintf(stderr, "gen_games: %s\n", error.c_str());
        return 1;
    }
    mkdir(options.out_dir.c_str(), 0777);
    Engines engines;
    engines.options = &options;
    int status = 0;
    for (int chunk = options.first_chunk; chunk <= options.last_chunk; ++chunk) {
        if (file_exists(chunk_path(options, chunk))) continue;
        const auto start = std::chrono::steady_clock::now();
        ChunkCounts counts;
        if (!make_chunk(chunk, options, lines, engines, *board, counts, error)) {
            std::fprintf(stderr, "gen_games: chunk %d: %s\n", chunk, error.c_str());
            status = 1;
            break;
        }
        const double minutes = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 60;
        std::printf("chunk %04d: %d games, %ld plies, %.2f min (%.1f ms/ply); 1-0 %d, 0-1 %d, draws %d, "
                    "adjudicated %d\n",
                    chunk, counts.games, counts.plies, minutes, minutes * 60000 / double(std::max(1L, counts.plies)),
                    counts.results[result_white], counts.results[result_black], counts.results[result_draw],
                    counts.adjudicated);
        std::fflush(stdout);
    }
    engine_stop(engines.stockfish);
    engine_stop(engines.toga);
    return status;
}
