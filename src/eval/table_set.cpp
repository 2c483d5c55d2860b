// The hand-set values of every evaluation number, and the names under which
// a table file gives them.

#include "eval/table_set.h"

#include <cstddef>
#include <cstring>

// The values follow EvalTables member order by aggregate initialisation. A braced list fills an
// array member, and a run of bare numbers fills consecutive scalar members. For example, the ten
// after the king tables go to trapped_bishop through long_castle_ready, matching table_fields. A
// braced list shorter than its array leaves the rest zero, and a longer one does not compile.
// Square tables are in diagram order, so in pawn_psq the row of 40s is rank 4 and the -5s are d2
// and e2.
const EvalTables default_tables = {
    // piece_value: queen, rook, bishop, knight, pawn
    {975, 500, 330, 320, 110},
    // knight_psq
    {
        -30, -20, -20, -20, -20, -20, -20, -30,
        -20, -10, -10, -10, -10, -10, -10, -20,
        -15,  -5,   0,   0,   0,   0,  -5, -15,
        -15,  -5,   0,   5,   5,   0,  -5, -15,
        -10,  -5,   0,   5,   5,   0,  -5, -10,
        -10,  -5,   0,   0,   0,   0,  -5, -10,
        -10,  -5,  -5,  -5,  -5,  -5,  -5, -10,
        -20, -20, -20, -20, -20, -20, -20, -20,
    },
    // bishop_psq
    {
        -20, -20, -20, -20, -20, -20, -20, -20,
        -20, -10, -10, -10, -10, -10, -10, -20,
        -20,  -5,   0,   0,   0,   0,  -5, -20,
        -15,  -5,   0,   5,   5,   0,  -5, -15,
        -10,  -5,   0,   5,   5,   0,  -5, -10,
        -10,  -5,   0,   0,   0,   0,  -5, -10,
        -10,  -5,  -5,  -5,  -5,  -5,  -5, -10,
        -20, -20, -20, -20, -20, -20, -20, -20,
    },
    // rook_psq: the same on every rank, rooks care only about the file
    {
        -6, -3, 0, 3, 3, 0, -3, -6,
        -6, -3, 0, 3, 3, 0, -3, -6,
        -6, -3, 0, 3, 3, 0, -3, -6,
        -6, -3, 0, 3, 3, 0, -3, -6,
        -6, -3, 0, 3, 3, 0, -3, -6,
        -6, -3, 0, 3, 3, 0, -3, -6,
        -6, -3, 0, 3, 3, 0, -3, -6,
        -6, -3, 0, 3, 3, 0, -3, -6,
    },
    // queen_psq
    {
        -20, -20, -10, -10, -10, -10, -20, -20,
        -20,  -5,  -5,  -5,  -5,  -5,  -5, -20,
        -20,   0,   4,   4,   4,   4,   0, -20,
        -10,   0,   4,   5,   5,   4,   0, -10,
         -5,   0,   4,   5,   5,   4,   0,  -5,
         -5,   0,   4,   4,   4,   4,   0,  -5,
         -5,   0,   0,   0,   0,   0,   0,  -5,
         -5,  -5,  -5,  -5,  -5,  -5,  -5,  -5,
    },
    // pawn_psq: the centre pawns go to the fourth rank first, and d2/e2
    // cost a little so that they do not stay home
    {
          0,   0,   0,   0,   0,   0,   0,   0,
         -8,  11,  15,  20,  20,  15,  11,  -8,
         -8,  11,  15,  20,  20,  15,  11,  -8,
         -8,  11,  15,  20,  20,  15,  11,  -8,
         -8,  11,  15,  40,  40,  15,  11,  -8,
        -12,   5,   8,  12,  12,   8,   5, -12,
        -14,   2,   3,  -5,  -5,   3,   2, -14,
          0,   0,   0,   0,   0,   0,   0,   0,
    },
    // king_psq_mg
    {
        -80, -80, -80, -80, -80, -80, -80, -80,
        -80, -80, -80, -80, -80, -80, -80, -80,
        -80, -80, -80, -80, -80, -80, -80, -80,
        -80, -80, -80, -80, -80, -80, -80, -80,
        -60, -60, -60, -60, -60, -60, -60, -60,
        -40, -40, -40, -40, -40, -40, -40, -40,
        -17, -17, -25, -30, -30, -25, -17, -17,
         -7,   0, -15, -20, -20, -15,   0,  -7,
    },
    // king_psq_eg
    {
        -30, -20, -10,   0,   0, -10, -20, -30,
        -20, -10,   0,  10,  10,   0, -10, -20,
        -10,   0,  10,  20,  20,  10,   0, -10,
          0,  10,  20,  30,  30,  20,  10,   0,
          0,  10,  20,  30,  30,  20,  10,   0,
        -10,   0,  10,  20,  20,  10,   0, -10,
        -20, -10,   0,  10,  10,   0, -10, -20,
        -30, -20, -10,   0,   0, -10, -20, -30,
    },
    // trapped and blocked men, castling
    120, 80, 120, 70, 50, 50, 20, 20, 20, 10,
    // mobility_weight: 1 + the distance to the nearest edge
    {
        1, 1, 1, 1, 1, 1, 1, 1,
        1, 2, 2, 2, 2, 2, 2, 1,
        1, 2, 3, 3, 3, 3, 2, 1,
        1, 2, 3, 4, 4, 3, 2, 1,
        1, 2, 3, 4, 4, 3, 2, 1,
        1, 2, 3, 3, 3, 3, 2, 1,
        1, 2, 2, 2, 2, 2, 2, 1,
        1, 1, 1, 1, 1, 1, 1, 1,
    },
    {5, 5},    // low_mobility
    {10, 10},  // queen_low_mobility
    // outpost: files c-f of ranks 4-6
    {
        0, 0,  0,  0,  0,  0, 0, 0,
        0, 0,  0,  0,  0,  0, 0, 0,
        0, 0, 10, 15, 15, 10, 0, 0,
        0, 0, 10, 15, 15, 10, 0, 0,
        0, 0, 10, 15, 15, 10, 0, 0,
        0, 0,  0,  0,  0,  0, 0, 0,
        0, 0,  0,  0,  0,  0, 0, 0,
        0, 0,  0,  0,  0,  0, 0, 0,
    },
    {0, 10, 15, 10, 5, 0, 0, 0},   // minor_tropism
    {25, 25, 10, 5, 0, 0, 0, 0},   // rook_file_tropism
    {0, 0, 20, 20, 15, 5, 0, 0},   // queen_tropism
    {0, 0, 40, 30, 70, 100, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200},  // seventh_bonus
    {0, 10, 20, 30, 50, 60, 70, 90, 100, 110, 130, 140, 150},  // open_file_bonus
    20, 10, 20, 20, 10,  // pin, rim_bishop, rook_pawn_rank, rook_behind_passer, connected_rooks
    // pawn structure
    {8, 8, 8, 10, 10, 8, 8, 8},       // doubled_penalty
    {10, 10, 12, 16, 16, 12, 10, 10}, // backward_penalty
    {16, 16, 16, 20, 20, 16, 16, 16}, // isolated_penalty
    2,                                // side_by_side
    {0, 10, 18, 30, 60, 110, 150, 0}, // passed_bonus
    // king safety
    {0,   1,   5,   11,  20,  31,  45,  61,  80,  101, 125, 151, 180, 211, 245,
     281, 320, 361, 405, 442, 480, 517, 555, 592, 630, 667, 705, 742, 780},  // king_attack
    {0, 1, 2, 3, 3, 3, 3, 3},  // king_rank_danger
    {1, 0, 2, 3, 3, 2, 0, 1},  // king_file_danger
    {0, 1, 3, 5, 2, 5, 5, 6},  // shelter_gap_danger
    {2, 1, 1, 4, 2, 1, 3, 2, 1},  // shelter_points
    {1, 2, 2, 1},                 // fianchetto_points
    7, 8, 20, 10,  // shelter_weight, storm_weight, open_king_file, open_neighbour_file
    // material
    75,            // exchange_share
    {80, 60, 50},  // bishop_pair_share
    500, 10,       // bare_king_bonus, king_distance_weight
    {70, 10},      // kbn_corner
    // passed pawns and pawn endings
    600, 100,                            // race_bonus, extra_pawn_bonus
    {0, 20, 60, 100, 140, 140, 140, 140},  // king_near_pawns
    {50, 25, 12},                        // lone_knight_bonus
};

// This starts as a copy of default_tables. psq and mobility_by_square are derived from it by
// init_psq, so changing it without init_psq, as set_tables_in_force does, leaves them stale.
EvalTables tables_in_force = default_tables;

namespace {

// This turns a byte offset into an index of int32_t values, as table_values addresses them. For
// example, a member starting 20 bytes into EvalTables is value 5.
constexpr int value_offset(size_t bytes) { return int(bytes / sizeof(int32_t)); }

// The stringified member name is both the name a table file uses and the one the writer prints, so
// renaming a member renames it in files. The count comes from sizeof, so a scalar member gives 1
// and a 64-value square table gives 64.
#define TABLE_FIELD(name, low, high, shape)                                                   \
    TableField {                                                                              \
        #name, value_offset(offsetof(EvalTables, name)),                                      \
            int(sizeof(EvalTables::name) / sizeof(int32_t)), low, high, TableShape::shape     \
    }

}  // namespace

// Ranges are wide enough for any sensible fit and narrow enough that no sum
// of terms can leave the 16-bit fields of the evaluation cache.
const TableField table_fields[] = {
    TABLE_FIELD(piece_value, 0, 2000, list),
    TABLE_FIELD(knight_psq, -500, 500, squares),
    TABLE_FIELD(bishop_psq, -500, 500, squares),
    TABLE_FIELD(rook_psq, -500, 500, squares),
    TABLE_FIELD(queen_psq, -500, 500, squares),
    TABLE_FIELD(pawn_psq, -500, 500, squares),
    TABLE_FIELD(king_psq_mg, -500, 500, squares),
    TABLE_FIELD(king_psq_eg, -500, 500, squares),
    TABLE_FIELD(trapped_bishop, -500, 500, list),
    TABLE_FIELD(caught_bishop, -500, 500, list),
    TABLE_FIELD(trapped_knight, -500, 500, list),
    TABLE_FIELD(blocked_rook, -500, 500, list),
    TABLE_FIELD(stuck_bishop, -500, 500, list),
    TABLE_FIELD(cornered_knight, -500, 500, list),
    TABLE_FIELD(blocked_centre_pawn, -500, 500, list),
    TABLE_FIELD(early_queen, -500, 500, list),
    TABLE_FIELD(short_castle_ready, -500, 500, list),
    TABLE_FIELD(long_castle_ready, -500, 500, list),
    TABLE_FIELD(mobility_weight, -20, 20, squares),
    TABLE_FIELD(low_mobility, -100, 100, list),
    TABLE_FIELD(queen_low_mobility, -100, 100, list),
    TABLE_FIELD(outpost, -200, 200, squares),
    TABLE_FIELD(minor_tropism, -200, 200, list),
    TABLE_FIELD(rook_file_tropism, -200, 200, list),
    TABLE_FIELD(queen_tropism, -200, 200, list),
    TABLE_FIELD(seventh_bonus, -500, 500, list),
    TABLE_FIELD(open_file_bonus, -500, 500, list),
    TABLE_FIELD(pin, -200, 200, list),
    TABLE_FIELD(rim_bishop, -200, 200, list),
    TABLE_FIELD(rook_pawn_rank, -200, 200, list),
    TABLE_FIELD(rook_behind_passer, -200, 200, list),
    TABLE_FIELD(connected_rooks, -200, 200, list),
    TABLE_FIELD(doubled_penalty, -200, 200, files),
    TABLE_FIELD(backward_penalty, -200, 200, files),
    TABLE_FIELD(isolated_penalty, -200, 200, files),
    TABLE_FIELD(side_by_side, -200, 200, list),
    TABLE_FIELD(passed_bonus, -500, 500, list),
    TABLE_FIELD(king_attack, -1000, 1000, list),
    TABLE_FIELD(king_rank_danger, 0, 10, counts),
    TABLE_FIELD(king_file_danger, 0, 10, counts),
    TABLE_FIELD(shelter_gap_danger, 0, 10, counts),
    TABLE_FIELD(shelter_points, -10, 10, counts),
    TABLE_FIELD(fianchetto_points, -10, 10, counts),
    TABLE_FIELD(shelter_weight, -100, 100, list),
    TABLE_FIELD(storm_weight, -100, 100, list),
    TABLE_FIELD(open_king_file, -200, 200, list),
    TABLE_FIELD(open_neighbour_file, -200, 200, list),
    TABLE_FIELD(exchange_share, -200, 200, list),
    TABLE_FIELD(bishop_pair_share, -200, 200, list),
    TABLE_FIELD(bare_king_bonus, 0, 2000, list),
    TABLE_FIELD(king_distance_weight, 0, 100, list),
    TABLE_FIELD(kbn_corner, 0, 200, list),
    TABLE_FIELD(race_bonus, 0, 1000, list),
    TABLE_FIELD(extra_pawn_bonus, -500, 500, list),
    TABLE_FIELD(king_near_pawns, -500, 500, list),
    TABLE_FIELD(lone_knight_bonus, -200, 200, list),
};
// The count is derived from the array, so adding an entry to table_fields needs no other count
// changed. The reader's given_on and the writer's loop both use it.
const int table_field_count = int(sizeof table_fields / sizeof table_fields[0]);

#undef TABLE_FIELD

// Linear exact-match search. A null result makes the reader refuse the line as an unknown name.
const TableField* find_table_field(const char* name) {
    for (const TableField& field : table_fields)
        if (std::strcmp(field.name, name) == 0) return &field;
    return nullptr;
}
