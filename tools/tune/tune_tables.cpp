// Fits every number of the evaluation tables to the results of a set of
// games (see table_fit.h) and writes them as a table file.
//
//   tune_tables [-d RUNDIR] [-o OUT.tab] [-t START.tab] [-f FIRST_PLY] [-e EPOCHS]
//               [-r RATE] [-p PULL] [-b BLEND] [-j THREADS] GAMES.pgn...
//
// The positions are traced with the run directory's personality sets (its
// velkan.ini loads them: opening, middlegame, endgame), so the tables are
// fitted for the weights they will be used with. A tenth of the games
// (both games of every tenth pair) is held out of the fit as a check.
// Starts from the built-in tables, or from START.tab. With -b the label of
// a position blends the game's result with the expected result of the
// score the playing engine gave it (a {+35} comment after the move): a
// strong engine's judgement of the position is less noisy than one result.
//
// From the build directory, with the games of data/strong_games:
//   xz -dc ../../data/strong_games/*.pgn.xz > strong.pgn
//   ./tune_tables -d run -o run/personality/fitted.tab strong.pgn

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "eval/eval_params.h"
#include "eval/psq.h"
#include "eval/table_file.h"
#include "tune/table_fit.h"

namespace {

void print_epoch(int epoch, double fit_error, double held_error) {
    std::printf("epoch %d error %.6f held-out %.6f\n", epoch, fit_error, held_error);
    std::fflush(stdout);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The error of the real evaluation (not the traced sum) with `tables` in
// force: the check that rounding and the evaluation's own rounding keep
// what the fit found.
double real_error(const std::vector<TuneGame>& games, const TracedPositions& labelled, const EvalTables& tables,
                  double k) {
    const EvalTables saved = tables_in_force;
    tables_in_force = tables;
    init_psq();
    TracedPositions positions;
    trace_positions(games, positions);
    positions.result = labelled.result;
    const std::vector<double> values(table_values(tables), table_values(tables) + table_value_count);
    const double error = traced_error(positions, values.data(), k);
    tables_in_force = saved;
    init_psq();
    return error;
}

}  // namespace

int main(int argc, char** argv) {
    const char* run_dir = "run";
    const char* out_path = "fitted.tab";
    const char* start_path = nullptr;
    TuneSampling sampling;
    FitSettings settings;
    double blend = 0;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        const bool has_value = i + 1 < argc;
        if (std::strcmp(argv[i], "-d") == 0 && has_value)
            run_dir = argv[++i];
        else if (std::strcmp(argv[i], "-o") == 0 && has_value)
            out_path = argv[++i];
        else if (std::strcmp(argv[i], "-t") == 0 && has_value)
            start_path = argv[++i];
        else if (std::strcmp(argv[i], "-f") == 0 && has_value)
            sampling.first_ply = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "-e") == 0 && has_value)
            settings.epochs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "-r") == 0 && has_value)
            settings.rate = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "-p") == 0 && has_value)
            settings.pull = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "-b") == 0 && has_value)
            blend = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "-j") == 0 && has_value)
            settings.threads = std::max(1, std::atoi(argv[++i]));
        else
            files.push_back(argv[i]);
    }
    if (files.empty()) {
        std::printf("usage: tune_tables [-d RUNDIR] [-o OUT.tab] [-t START.tab] [-f FIRST_PLY] [-e EPOCHS] "
                    "[-r RATE] [-p PULL] [-b BLEND] [-j THREADS] GAMES.pgn...\n");
        return 2;
    }
    init_attack_table();
    if (start_path) {
        std::string error;
        if (!read_table_file(start_path, tables_in_force, error)) {
            std::printf("%s\n", error.c_str());
            return 1;
        }
    }
    init_psq();
    char here[1024];
    if (!getcwd(here, sizeof here) || chdir(run_dir) != 0 ||
        !command_multi_personality("opening", "middlegame", "endgame") || chdir(here) != 0) {
        std::printf("cannot load the personalities of %s\n", run_dir);
        return 1;
    }

    const auto clock_start = std::chrono::steady_clock::now();
    std::vector<TuneGame> games;
    TuneCounts counts;
    for (const char* name : files) {
        std::string error;
        if (!read_tune_games(name, sampling, games, counts, error)) {
            std::printf("%s: %s\n", name, error.c_str());
            return 1;
        }
    }
    // A game played twice (the same players from the same opening) would
    // count its positions twice: keep the first.
    std::set<std::vector<Move>> seen;
    size_t repeated = 0;
    for (size_t i = 0; i < games.size(); ++i) {
        if (seen.insert(games[i].moves).second) continue;
        games[i].sampled.assign(games[i].sampled.size(), 0);
        ++repeated;
    }
    // Both games of a pair start from the same opening: hold out whole pairs.
    std::vector<TuneGame> fitted, held_out;
    for (size_t i = 0; i < games.size(); ++i) (i / 2 % 10 == 9 ? held_out : fitted).push_back(games[i]);
    TracedPositions fit_positions, held_positions;
    trace_positions(fitted, fit_positions);
    trace_positions(held_out, held_positions);
    std::printf("games %d (skipped %d, repeated %zu), positions %zu fitted, %zu held out; %zu terms; read and traced in %.1f s\n",
                counts.games, counts.skipped_games, repeated, fit_positions.size(), held_positions.size(),
                fit_positions.index.size(), seconds_since(clock_start));

    // The held-out games' own results, whatever the labels: the yardstick
    // that compares fits made with different labels.
    TracedPositions held_results = held_positions;
    if (blend > 0) {
        const double engine_k = blend_engine_scores(fit_positions, blend);
        blend_engine_scores(held_positions, blend);
        std::printf("labels: %.2f result + %.2f expected result of the engines' scores (logistic scale %.4f)\n",
                    1 - blend, blend, engine_k);
    }
    std::vector<double> values(table_values(tables_in_force), table_values(tables_in_force) + table_value_count);
    settings.k = fit_scale(fit_positions, values.data());
    const double before = traced_error(fit_positions, values.data(), settings.k);
    const double held_before = traced_error(held_positions, values.data(), settings.k);
    std::printf("logistic scale %.4f; error %.6f, held-out %.6f\n", settings.k, before, held_before);

    fit_values(fit_positions, held_positions, settings, values, std::max(1, settings.epochs / 20), print_epoch);
    const EvalTables fitted_tables = round_values(values);
    const double after = real_error(fitted, fit_positions, fitted_tables, settings.k);
    const double held_after = real_error(held_out, held_positions, fitted_tables, settings.k);
    const std::vector<double> start_values(table_values(tables_in_force), table_values(tables_in_force) + table_value_count);
    const double result_k = fit_scale(held_results, start_values.data());
    std::printf("held-out games' results alone: error %.6f -> %.6f\n",
                traced_error(held_results, start_values.data(), result_k),
                real_error(held_out, held_results, fitted_tables, result_k));
    std::printf("rounded tables, real evaluation: error %.6f -> %.6f, held-out %.6f -> %.6f; %.1f s in all\n",
                before, after, held_before, held_after, seconds_since(clock_start));

    std::string error;
    if (!write_table_file(out_path, fitted_tables, error)) {
        std::printf("%s\n", error.c_str());
        return 1;
    }
    std::printf("wrote %s\n", out_path);
    return 0;
}
