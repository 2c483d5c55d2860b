/*
 * Builds psq and mobility_by_square from tables_in_force. For each on-board square, a piece's
 * entry is its value plus its square-table entry, and black reads the rank-mirrored square.
 * Off-board squares stay zero.
 */
#include "eval/psq.h"

#include "board/board.h"
#include "eval/table_set.h"

int psq[14][128];
int mobility_by_square[2][128];

void init_psq() {
    const EvalTables& tables = tables_in_force;
    // Value and square table of each colourless type, queen to pawn.
    const int32_t* const square_tables[7] = {nullptr,           nullptr,           tables.queen_psq,
                                             tables.rook_psq,   tables.bishop_psq, tables.knight_psq,
                                             tables.pawn_psq};
    for (int sq = 0; sq < 128; ++sq) {
        mobility_by_square[white][sq] = on_board(sq) ? tables.mobility_weight[table_index(sq)] : 0;
        // XOR 0x70 flips the rank bits of a 0x88 index, so 0x00 and 0x70 swap.
        mobility_by_square[black][sq] = on_board(sq) ? tables.mobility_weight[table_index(sq ^ 0x70)] : 0;
    }
    // Clearing every code first keeps the entries the loop below never writes at zero on each
    // call.
    for (int code = 0; code < 14; ++code)
        for (int sq = 0; sq < 128; ++sq) psq[code][sq] = 0;
    for (int type = queen; type <= pawn; ++type) {
        const int base = tables.piece_value[type - queen];
        for (int sq = 0; sq < 128; ++sq) {
            if (!on_board(sq)) continue;
            psq[code_of(type, white)][sq] = base + square_tables[type][table_index(sq)];
            psq[code_of(type, black)][sq] = base + square_tables[type][table_index(sq ^ 0x70)];
        }
    }
}
