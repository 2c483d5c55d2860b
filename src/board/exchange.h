#pragma once
// Static exchange evaluation: the material outcome of a move on its target
// square when both sides keep recapturing with their cheapest man.

#include "search/search_state.h"

// Gain for the mover in units of 100 per pawn.
int static_exchange(const SearchState& state, Move m);

// Whether the move loses material on its target square. A capture of a man
// worth at least the capturer can never lose (the mover may stop after the
// first recapture), so only the other moves need the full exchange.
bool exchange_loses(const SearchState& state, Move m);
