/*
 * Fits the evaluation table numbers from traced positions in four steps. trace_positions evaluates
 * each sampled position once with tables_in_force, reading last_eval_trace, and stores it as a
 * compressed row of index and coefficient pairs plus a constant. error_and_gradient, traced_error
 * and fit_scale score any set of table values through those rows. blend_engine_scores can soften
 * the labels, fit_values runs Adam on tied parameters, and round_values turns the result back into
 * integer tables. A row is only exact for the tables that were in force when it was traced.
 */
#include "tune/table_fit.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>

#include "board/make_move.h"
#include "board/notation.h"
#include "eval/evaluate.h"
#include "eval/score.h"

#ifndef VELKAN_EVAL_TRACE
#error "the table fit needs the traced evaluation (VELKAN_EVAL_TRACE)"
#endif

void trace_positions(const std::vector<TuneGame>& games, TracedPositions& out) {
    auto board = std::make_unique<SearchState>();
    // The constant is the evaluation minus the traced sum at these values, so traced_value with
    // the same values gives back the evaluation, up to float rounding.
    const int32_t* tables = table_values(tables_in_force);
    for (size_t g = 0; g < games.size(); ++g) {
        const TuneGame& game = games[g];
        new_position(*board);
        for (size_t i = 0; i < game.moves.size(); ++i) {
            // The position is scored before move i is made, so sampled[i] refers to the position
            // reached after i plies.
            if (game.sampled[i]) {
                const int value = evaluate(*board, eval_full);
                // evaluate scores from the side to move, so black's value is negated to match the
                // white-view result label.
                const double white_value = board->to_move == white ? value : -value;
                double traced = 0;
                for (const auto& [index, coef] : last_eval_trace.terms) {
                    // Zero coefficients add nothing to the dot product and are left out to keep
                    // rows short.
                    if (coef == 0.0) continue;
                    out.index.push_back(uint16_t(index));
                    out.coef.push_back(float(coef));
                    traced += coef * tables[index];
                }
                // start opens as {0} and is pushed after the terms, so start[i + 1] closes row i.
                out.start.push_back(uint32_t(out.index.size()));
                out.constant.push_back(float(white_value - traced));
                out.result.push_back(float(game.result));
                out.game.push_back(uint32_t(g));
                // scores can be shorter than moves; later positions get no_engine_score, which
                // blend_engine_scores skips.
                out.engine_score.push_back(i < game.scores.size() ? game.scores[i] : int16_t(no_engine_score));
            }
            make_move(*board, game.moves[i]);
        }
    }
}

// start[i + 1] is read, so i must be below size().
double traced_value(const TracedPositions& positions, size_t i, const double* values) {
    double value = positions.constant[i];
    for (uint32_t j = positions.start[i]; j < positions.start[i + 1]; ++j)
        value += positions.coef[j] * values[positions.index[j]];
    return value;
}

namespace {

constexpr double ln10 = 2.302585092994046;

// Writes 10^(k * value / 400) as exp(k * ln10 * value / 400). For example, value 0 gives 0.5, and
// with k = 1 a value of 400 gives 1 / 1.1, about 0.909.
double expected(double value, double k) { return 1.0 / (1.0 + std::exp(-k * ln10 * value / 400.0)); }

// Error over positions [first, last) and, when `gradient` is given, the
// gradient of the summed error with respect to every table value.
double error_part(const TracedPositions& p, size_t first, size_t last, const double* values, double k,
                  double* gradient) {
    double sum = 0;
    for (size_t i = first; i < last; ++i) {
        const double s = expected(traced_value(p, i, values), k);
        const double d = s - p.result[i];
        sum += d * d;
        if (!gradient) continue;
        // The derivative of (s - r)^2 with respect to the value is 2d * s(1 - s) * k * ln10 / 400.
        // The value is linear in each table number, so each term adds g times its coefficient.
        const double g = 2 * d * s * (1 - s) * k * ln10 / 400.0;
        for (uint32_t j = p.start[i]; j < p.start[i + 1]; ++j) gradient[p.index[j]] += g * p.coef[j];
    }
    return sum;
}

// Error (and gradient, divided by the position count) over all positions,
// split among threads.
double error_and_gradient(const TracedPositions& p, const double* values, double k, int threads,
                          std::vector<double>* gradient) {
    const size_t n = p.size();
    // With no positions the error is 0 and the gradient vector is left as it was.
    if (n == 0) return 0;
    threads = std::max(1, threads);
    std::vector<double> sums(threads, 0.0);
    // Each thread sums into its own gradient buffer, so no locking is needed. The buffers are
    // added together after join.
    std::vector<std::vector<double>> parts(threads, std::vector<double>(gradient ? table_value_count : 0, 0.0));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            // For example, n = 10 with 3 threads splits into [0,3), [3,6) and [6,10), covering
            // every position once.
            const size_t first = n * t / threads, last = n * (t + 1) / threads;
            sums[t] = error_part(p, first, last, values, k, gradient ? parts[t].data() : nullptr);
        });
    }
    for (std::thread& worker : workers) worker.join();
    double sum = 0;
    for (double s : sums) sum += s;
    if (gradient) {
        gradient->assign(table_value_count, 0.0);
        for (const auto& part : parts)
            for (int v = 0; v < table_value_count; ++v) (*gradient)[v] += part[v] / double(n);
    }
    return sum / double(n);
}

}  // namespace

double traced_error(const TracedPositions& positions, const double* values, double k) {
    // This always uses two threads, whatever FitSettings says.
    return error_and_gradient(positions, values, k, 2, nullptr);
}

double fit_scale(const TracedPositions& positions, const double* values) {
    // The error is smooth with one minimum in k: narrow a bracket.
    double lo = 0.1, hi = 4.0;
    // Each round keeps two thirds of the bracket. After 50 rounds, a width of 3.9 shrinks to about
    // 6e-9, costing 100 error passes. The answer never leaves [0.1, 4.0].
    for (int i = 0; i < 50; ++i) {
        const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
        if (traced_error(positions, values, a) < traced_error(positions, values, b))
            hi = b;
        else
            lo = a;
    }
    return (lo + hi) / 2;
}

double blend_engine_scores(TracedPositions& positions, double weight) {
    std::vector<double> scores, results;
    for (size_t i = 0; i < positions.size(); ++i) {
        if (positions.engine_score[i] == no_engine_score) continue;
        scores.push_back(positions.engine_score[i]);
        results.push_back(positions.result[i]);
    }
    // This scale is fitted to the engine scores alone, not to the table values.
    const auto error = [&](double k) {
        double sum = 0;
        for (size_t i = 0; i < scores.size(); ++i) {
            const double d = expected(scores[i], k) - results[i];
            sum += d * d;
        }
        return sum;
    };
    double lo = 0.05, hi = 4.0;
    for (int i = 0; i < 50; ++i) {
        const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
        if (error(a) < error(b))
            hi = b;
        else
            lo = a;
    }
    const double k = (lo + hi) / 2;
    for (size_t i = 0; i < positions.size(); ++i) {
        if (positions.engine_score[i] == no_engine_score) continue;
        // With weight 0 the labels stay unchanged, and with weight 1 they become the expected
        // result of the engine scores.
        positions.result[i] =
            float((1 - weight) * positions.result[i] + weight * expected(positions.engine_score[i], k));
    }
    return k;
}

ParamTies make_ties(bool symmetric) {
    ParamTies ties;
    ties.free_of.assign(table_value_count, -1);
    for (int f = 0; f < table_field_count; ++f) {
        const TableField& field = table_fields[f];
        for (int i = 0; i < field.count; ++i) {
            int twin = -1;  // the mirrored value fitted with this one, when already given a parameter
            // This mirrors a square to the same rank. For example, square 13 (file 5) pairs with
            // 13 - 10 + 7 = 10 (file 2). The twin has the lower index, so its parameter already
            // exists.
            if (symmetric && field.shape == TableShape::squares && i % 8 >= 4) twin = i - 2 * (i % 8) + 7;
            if (symmetric && field.shape == TableShape::files && i >= 4) twin = 7 - i;
            const int v = field.offset + i;
            ties.free_of[v] = twin >= 0 ? ties.free_of[field.offset + twin] : ties.free_count++;
        }
    }
    return ties;
}

void fit_values(const TracedPositions& fit, const TracedPositions& held, const FitSettings& settings,
                std::vector<double>& values, int report_every,
                void (*report)(int epoch, double fit_error, double held_error)) {
    const ParamTies ties = make_ties(settings.symmetric);
    const std::vector<double> start = values;
    // Tied values start equal: at their mean.
    std::vector<double> param(ties.free_count, 0.0), members(ties.free_count, 0.0);
    for (int v = 0; v < table_value_count; ++v) {
        // Sums the starting values of each tie group so they can be averaged.
        param[ties.free_of[v]] += values[v];
        members[ties.free_of[v]] += 1;
    }
    for (int q = 0; q < ties.free_count; ++q) param[q] /= members[q];
    const auto spread = [&] {
        for (int v = 0; v < table_value_count; ++v) values[v] = param[ties.free_of[v]];
    };
    spread();

    std::vector<double> m(ties.free_count, 0.0), s(ties.free_count, 0.0), grad(ties.free_count);
    std::vector<double> value_grad;
    constexpr double beta1 = 0.9, beta2 = 0.999, eps = 1e-12;
    for (int epoch = 1; epoch <= settings.epochs; ++epoch) {
        const double err = error_and_gradient(fit, values.data(), settings.k, settings.threads, &value_grad);
        std::fill(grad.begin(), grad.end(), 0.0);
        for (int v = 0; v < table_value_count; ++v)
            grad[ties.free_of[v]] += value_grad[v] + 2 * settings.pull * (values[v] - start[v]);
        // The rate falls linearly to a tenth. With epochs = 1, progress is 0 and the full rate is
        // used.
        const double progress = double(epoch - 1) / std::max(1, settings.epochs - 1);
        const double rate = settings.rate * (1.0 - 0.9 * progress);
        for (int q = 0; q < ties.free_count; ++q) {
            if (grad[q] == 0.0) continue;  // never traced: an index or count, not a value
            m[q] = beta1 * m[q] + (1 - beta1) * grad[q];
            s[q] = beta2 * s[q] + (1 - beta2) * grad[q] * grad[q];
            // Bias correction makes up for m and s starting at zero in the early epochs.
            const double m_hat = m[q] / (1 - std::pow(beta1, epoch));
            const double s_hat = s[q] / (1 - std::pow(beta2, epoch));
            param[q] -= rate * m_hat / (std::sqrt(s_hat) + eps);
        }
        spread();
        // The held-out error costs one more pass, so it is computed only on report epochs.
        if (report && (epoch % report_every == 0 || epoch == settings.epochs))
            report(epoch, err, traced_error(held, values.data(), settings.k));
    }
}

EvalTables round_values(const std::vector<double>& values) {
    EvalTables tables = default_tables;
    int32_t* out = table_values(tables);
    for (int f = 0; f < table_field_count; ++f) {
        const TableField& field = table_fields[f];
        for (int i = 0; i < field.count; ++i) {
            // For example, a field with range [-50, 50] turns 63.6 into 64, which is clamped to
            // 50.
            const long v = std::lround(values[field.offset + i]);
            out[field.offset + i] = int32_t(std::clamp<long>(v, field.min_value, field.max_value));
        }
    }
    return tables;
}
