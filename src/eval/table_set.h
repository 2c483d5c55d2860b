#pragma once
// Every number of the evaluation that a fit may change, gathered in one
// record: piece values and square tables, trapped-piece and castling terms,
// mobility, outposts, tropism, seventh-rank and open-file bonuses, pawn
// structure, king safety, material and passed-pawn values. The evaluation
// reads them through SearchState::tables; the built-in default is the
// engine's hand-set evaluation, and a table file (personality/*.tab) may
// replace it between searches.
//
// Square tables are from white's view, written as on a diagram: rank 8
// first, files a to h (index (7 - rank) * 8 + file). Black reads the
// mirrored square.
//
// All fields are int32_t and nothing else, so the record can also be seen
// as one array of values (the tuner and the table file do so through
// table_fields).

#include <cstdint>

struct EvalTables {
    // ---- material and square tables ----
    int32_t piece_value[5];  // queen, rook, bishop, knight, pawn
    int32_t knight_psq[64];
    int32_t bishop_psq[64];
    int32_t rook_psq[64];
    int32_t queen_psq[64];
    int32_t pawn_psq[64];
    int32_t king_psq_mg[64];  // while the enemy can still attack the king
    int32_t king_psq_eg[64];  // endgame: come to the centre

    // ---- trapped and blocked men, castling ----
    int32_t trapped_bishop;       // bishop on a7/b8 shut in by b6 and c7
    int32_t caught_bishop;        // the same with no pawn on c7
    int32_t trapped_knight;       // knight on a7 behind b7 and c6
    int32_t blocked_rook;         // rook shut in by its uncastled king
    int32_t stuck_bishop;         // bishop on a6 against a pawn on b5
    int32_t cornered_knight;      // knight on a8 with an enemy pawn on a7 or c7
    int32_t blocked_centre_pawn;  // d2/e2 pawn with a man in front
    int32_t early_queen;          // queen out before castling
    int32_t short_castle_ready;   // f1 and g1 empty with the short right
    int32_t long_castle_ready;    // b1, c1 and d1 empty with only the long right

    // ---- piece activity ----
    int32_t mobility_weight[64];   // value of a square a piece reaches
    int32_t low_mobility[2];       // minor or rook with no safe square: [0] + [1] * relative rank
    int32_t queen_low_mobility[2]; // queen with no safe square: [0] + [1] * relative rank
    int32_t outpost[64];           // knight outpost (bishops take half)
    int32_t minor_tropism[8];      // by Chebyshev distance to the enemy king
    int32_t rook_file_tropism[8];  // by file distance, rook on an (half-)open file
    int32_t queen_tropism[8];      // by Chebyshev distance
    int32_t seventh_bonus[18];     // by weighted seventh-rank count
    int32_t open_file_bonus[13];   // by weighted open-file count
    int32_t pin;                   // enemy piece shielding a more valuable one
    int32_t rim_bishop;            // bishop on the a/h-file hemmed in by a pawn
    int32_t rook_pawn_rank;        // endgame rook on the enemy's rearmost pawn rank
    int32_t rook_behind_passer;
    int32_t connected_rooks;

    // ---- pawn structure ----
    int32_t doubled_penalty[8];   // by file a..h
    int32_t backward_penalty[8];
    int32_t isolated_penalty[8];
    int32_t side_by_side;
    int32_t passed_bonus[8];      // by relative rank; candidates get half

    // ---- king safety ----
    int32_t king_attack[29];        // by attack count
    int32_t king_rank_danger[8];    // attack count added by relative rank
    int32_t king_file_danger[8];    // attack count added by file
    int32_t shelter_gap_danger[8];  // attack count added by missing shelter files
    int32_t shelter_points[9];      // near, middle, far file: own pawn on rank 2, 3, 4
    int32_t fianchetto_points[4];   // near pawn not home, no pawn on near rank 3,
                                    // enemy man in the holes, bishop on the middle file
    int32_t shelter_weight;         // per shelter point
    int32_t storm_weight;           // per rank a storming pawn has left to go
    int32_t open_king_file;
    int32_t open_neighbour_file;

    // ---- material ----
    int32_t exchange_share;         // percent of exchange_scale used as the imbalance unit
    int32_t bishop_pair_share[3];   // percent against no minor, knights only, a bishop
    int32_t bare_king_bonus;        // won ending against a bare king
    int32_t king_distance_weight;   // pull of the kings together in that ending
    int32_t kbn_corner[2];          // [0] - [1] * |file - rank|: bishop and knight mate corner

    // ---- passed pawns and pawn endings ----
    int32_t race_bonus;
    int32_t extra_pawn_bonus;       // the side with more pawns in a pure pawn ending
    int32_t king_near_pawns[8];     // by how many files nearer the pawns
    int32_t lone_knight_bonus[3];   // passer and wide front, one of them, neither
};

constexpr int table_value_count = int(sizeof(EvalTables) / sizeof(int32_t));

// One named value or table of the record: where it starts (in values),
// how many values it has, the range a table file may give, and its shape:
// a square table or a file table (mirrored left to right by a fit), a plain
// list, or counts: numbers the king-safety term adds to its attack count,
// which pick an entry of king_attack instead of adding to the value (a fit
// by gradient leaves them alone).
enum class TableShape : uint8_t { list, squares, files, counts };
struct TableField {
    const char* name;
    int offset;
    int count;
    int min_value;
    int max_value;
    TableShape shape;
};
extern const TableField table_fields[];
extern const int table_field_count;

// The field of a name, or nullptr.
const TableField* find_table_field(const char* name);

// The record seen as one array of values.
inline int32_t* table_values(EvalTables& tables) { return reinterpret_cast<int32_t*>(&tables); }
inline const int32_t* table_values(const EvalTables& tables) {
    return reinterpret_cast<const int32_t*>(&tables);
}

// The hand-set evaluation.
extern const EvalTables default_tables;
// The tables every evaluation reads (through SearchState::tables). Changed
// only between searches, by set_tables_in_force.
extern EvalTables tables_in_force;

// Index of a square in a diagram-order table, for a square seen from white.
constexpr int table_index(int sq) { return (7 - (sq >> 4)) * 8 + (sq & 7); }
