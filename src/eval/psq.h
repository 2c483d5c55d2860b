#pragma once
// The piece-square table: a value per piece code and 0x88 square index,
// from the man's own side, built from the piece values and square tables
// of the tables in force. Make and unmake keep SearchState::psq_sum current
// from it. Kings have no entry (their square is valued by the evaluation
// according to the phase).

extern int psq[14][128];

// The mobility weight of each 0x88 square for a piece of each colour (from
// its own side), from tables_in_force, built with psq: the piece visits
// read it for every square a piece reaches.
extern int mobility_by_square[2][128];

// Builds psq from tables_in_force. Idempotent: called at start-up, at the
// start of every search and when other tables are put in force.
void init_psq();
