#pragma once
// The evaluation's number type in the tuner's build (VELKAN_EVAL_TRACE):
// an int value computed exactly as the engine computes it, plus the
// coefficient of every table value that went into it. Sums add the
// coefficients, a product with a plain int scales them, and a division
// scales them by the divisor (the truncation of the value is not traced:
// the linear form is exact up to rounding). There is no conversion to int
// but value_of(), so a term whose trace would be lost does not compile.
//
// Included through eval/score.h only; never part of the engine.

#include <compare>
#include <utility>
#include <vector>

#include "eval/table_set.h"

struct TracedScore {
    int value = 0;
    std::vector<std::pair<int, double>> terms;  // (index into the tables, coefficient), by index

    TracedScore() = default;
    TracedScore(int constant) : value(constant) {}  // a number outside the tables

    TracedScore& operator+=(const TracedScore& other) {
        value += other.value;
        merge(other, 1.0);
        return *this;
    }
    TracedScore& operator-=(const TracedScore& other) {
        value -= other.value;
        merge(other, -1.0);
        return *this;
    }
    TracedScore& operator*=(int factor) {
        value *= factor;
        scale(factor);
        return *this;
    }
    TracedScore& operator/=(int divisor) {
        value /= divisor;
        scale(1.0 / divisor);
        return *this;
    }

    friend TracedScore operator+(TracedScore a, const TracedScore& b) { return a += b; }
    friend TracedScore operator-(TracedScore a, const TracedScore& b) { return a -= b; }
    friend TracedScore operator-(TracedScore a) {
        a.value = -a.value;
        a.scale(-1.0);
        return a;
    }
    friend TracedScore operator*(TracedScore a, int factor) { return a *= factor; }
    friend TracedScore operator*(int factor, TracedScore a) { return a *= factor; }
    friend TracedScore operator/(TracedScore a, int divisor) { return a /= divisor; }
    friend TracedScore operator>>(TracedScore a, int shift) {
        a.value >>= shift;
        a.scale(1.0 / double(1 << shift));
        return a;
    }
    friend bool operator==(const TracedScore& a, const TracedScore& b) { return a.value == b.value; }
    friend auto operator<=>(const TracedScore& a, const TracedScore& b) { return a.value <=> b.value; }

  private:
    void scale(double factor) {
        for (auto& term : terms) term.second *= factor;
    }
    void merge(const TracedScore& other, double sign) {
        if (other.terms.empty()) return;
        std::vector<std::pair<int, double>> merged;
        merged.reserve(terms.size() + other.terms.size());
        size_t i = 0, j = 0;
        while (i < terms.size() || j < other.terms.size()) {
            if (j == other.terms.size() || (i < terms.size() && terms[i].first < other.terms[j].first)) {
                merged.push_back(terms[i++]);
            } else if (i == terms.size() || other.terms[j].first < terms[i].first) {
                merged.emplace_back(other.terms[j].first, sign * other.terms[j].second);
                ++j;
            } else {
                const double sum = terms[i].second + sign * other.terms[j].second;
                if (sum != 0.0) merged.emplace_back(terms[i].first, sum);
                ++i;
                ++j;
            }
        }
        terms.swap(merged);
    }
};

using Score = TracedScore;
constexpr bool eval_tracing = true;

// The record whose values num() traces: the tables every evaluation reads.
inline Score num(const int32_t& value) {
    TracedScore score(value);
    score.terms.emplace_back(int(&value - table_values(tables_in_force)), 1.0);
    return score;
}
inline int value_of(const Score& score) { return score.value; }

// The last evaluation's result, white's view, side-to-move bonus excluded;
// written by evaluate() on the thread that ran it.
extern thread_local TracedScore last_eval_trace;
