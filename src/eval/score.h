#pragma once
// The number type of the evaluation's terms. In the engine a Score is a
// plain int and num() reads a value of the tables: nothing else happens.
//
// The table tuner compiles the same evaluation with VELKAN_EVAL_TRACE
// defined; a Score then also carries, for every value of EvalTables that
// went into it, the coefficient it was multiplied by, so that the whole
// evaluation of a position can be written as a sum of coefficient times
// value. Counts, indexes and thresholds stay plain ints in both builds.

#include <cstdint>

#include "eval/table_set.h"

#ifndef VELKAN_EVAL_TRACE

using Score = int;
constexpr bool eval_tracing = false;

// A value read from the tables.
constexpr int num(const int32_t& value) { return value; }
constexpr int value_of(int score) { return score; }

#else

#include "eval/traced_score.h"

#endif
