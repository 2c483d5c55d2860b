// Material balance: the phase's parameter set, the piece-square sums with
// imbalance and bishop-pair bonuses, the drawishness scales of endings that
// are hard to win, and the endings against a bare king, which get a final
// score of their own. Every rule is written once for a colour `us` on
// squares seen from its own side (relative), so black's rules are exact
// mirrors of white's.

#include <cstdlib>

#include "eval/eval_cache.h"
#include "eval/eval_params.h"
#include "eval/terms.h"

namespace {

// Total piece units of both sides below which opposite bishops are drawish.
constexpr int opposite_bishops_total = 17;

struct SideMaterial {
    int units;  // non-pawn material in pawn units
    int pawns;
    int knights;
    int bishops;
    int queens;
};

SideMaterial side_material(const SearchState& state, int colour) {
    return {state.piece_material[colour], state.pawn_count[colour],
            state.men_count[code_of(knight, colour)], state.men_count[code_of(bishop, colour)],
            state.men_count[code_of(queen, colour)]};
}

constexpr int relative(int sq, int colour) { return colour == white ? sq : sq ^ 0x70; }
constexpr bool is_light(int sq) { return ((file(sq) + rank(sq)) & 1) != 0; }
int distance(int a, int b) {
    const int df = std::abs(file(a) - file(b));
    const int dr = std::abs(rank(a) - rank(b));
    return df > dr ? df : dr;
}

// Highest on the a1-h8 diagonal, lowest in the h1 and a8 corners.
Score kbn_corner(const EvalTables& t, int sq) {
    return num(t.kbn_corner[0]) - num(t.kbn_corner[1]) * std::abs(file(sq) - rank(sq));
}

// The men of one colour valued by the piece-square table: psq_sum, kept by
// make and unmake. A traced evaluation adds up the same values from the
// tables, man by man.
Score material_sum(const SearchState& state, int colour) {
    if constexpr (!eval_tracing) {
        return state.psq_sum[colour];
    } else {
        const EvalTables& t = *state.tables;
        const int32_t* const square_tables[7] = {nullptr,      nullptr,      t.queen_psq, t.rook_psq,
                                                 t.bishop_psq, t.knight_psq, t.pawn_psq};
        Score sum = 0;
        for (int type = queen; type <= pawn; ++type)
            for (const PieceNode* node = state.piece_list[code_of(type, colour)]; node; node = node->next)
                sum += num(t.piece_value[type - queen]) +
                       num(square_tables[type][table_index(relative(node->sq, colour))]);
        return sum;
    }
}

int first_bishop(const SearchState& state, int colour) {
    return state.piece_list[code_of(bishop, colour)]->sq;
}

// Only rook pawns with no bishop, or the bishop that cannot cover the
// queening corner: when the defending king reaches the corner (or is
// ahead of the pawn on the knight file) and no enemy pawn on that file can
// be used to deflect it, the ending is a draw.
bool wrong_rook_pawn_material(const SideMaterial& own) {
    return own.pawns != 0 && (own.units == 0 || (own.units == 3 && own.bishops == 1));
}
void wrong_rook_pawn(const SearchState& state, int us, const SideMaterial& own, int scale[2]) {
    if (!wrong_rook_pawn_material(own)) return;
    int files = 0;
    int lead_rank = 0;
    for (const PieceNode* node = state.piece_list[code_of(pawn, us)]; node; node = node->next) {
        const int sq = relative(node->sq, us);
        files |= 1 << file(sq);
        if (rank(sq) > lead_rank) lead_rank = rank(sq);
    }
    if (files != 0x01 && files != 0x80) return;
    const int pawn_file = files == 0x01 ? 0 : 7;
    const int knight_file = files == 0x01 ? 1 : 6;
    if (own.bishops == 1 &&
        is_light(relative(first_bishop(state, us), us)) == is_light(make_square(pawn_file, 7)))
        return;
    const int defender = relative(king_square(state, 1 - us), us);
    const int kf = file(defender);
    const int kr = rank(defender);
    const int corner_distance = std::abs(kf - pawn_file) > 7 - kr ? std::abs(kf - pawn_file) : 7 - kr;
    if (!(corner_distance <= 1 || (lead_rank < kr && kf == knight_file))) return;
    const int enemy_pawn = code_of(pawn, 1 - us);
    for (int r = lead_rank; r <= 6; ++r)
        if (state.board[relative(make_square(knight_file, r), us)] == enemy_pawn) return;
    scale[us] = 0;
}

// The scale rules of one side that depend only on the two sides' material.
void material_scales(const SideMaterial& own, int& scale) {
    // Without pawns, less than a rook (or two knights) cannot mate.
    if (own.pawns == 0 && (own.units < 4 || (own.units == 6 && own.knights == 2))) scale = 0;
}

void pawnless_scales(const SideMaterial& own, const SideMaterial& other, int& scale) {
    // A pawnless edge of at most a minor piece rarely wins; two bishops
    // against a knight keep half.
    if (own.pawns == 0 && own.units >= other.units && own.units - other.units <= 3)
        scale = (own.bishops == 2 && other.knights == 1) ? scale / 2 : scale / 8;
    // One pawn against equal or more material is usually given back.
    if (own.pawns == 1 && other.units >= own.units) {
        if (own.units == 3 || (own.units == 6 && own.knights == 2))
            scale /= 8;
        else
            scale /= (other.units - own.units < 3) ? 4 : 8;
    }
}

bool opposite_bishops_material(const SideMaterial side[2]) {
    return side[white].units + side[black].units < opposite_bishops_total &&
           side[white].units == side[black].units && side[white].bishops == 1 && side[black].bishops == 1 &&
           std::abs(side[white].pawns - side[black].pawns) <= 2;
}
void opposite_bishops(const SearchState& state, const SideMaterial side[2], int scale[2]) {
    if (!opposite_bishops_material(side)) return;
    if (is_light(first_bishop(state, white)) == is_light(first_bishop(state, black))) return;
    const int total = side[white].units + side[black].units;
    for (int us = white; us <= black; ++us) {
        if (side[us].pawns < side[1 - us].pawns) continue;
        scale[us] = total == 6 ? scale[us] / 2 : scale[us] * 3 / 4;
    }
}

// Final score, from us's view, of an ending against a bare king (the
// defender may still have pawns): drive the lone king to the edge, or for
// bishop and knight to a corner the bishop covers; two knights cannot mate.
Score bare_king_score(const SearchState& state, int us, const SideMaterial& own) {
    const EvalTables& t = *state.tables;
    const int them = 1 - us;
    const int defender = relative(king_square(state, them), us);
    Score score = material_sum(state, us) - material_sum(state, them) + num(t.bare_king_bonus) -
                  num(t.king_distance_weight) * distance(king_square(state, us), king_square(state, them));
    if (own.units != 6 || own.pawns > 0 || own.bishops == 2)
        score -= num(t.king_psq_eg[table_index(defender)]);
    else if (own.bishops == 1)
        score -= is_light(relative(first_bishop(state, us), us)) ? kbn_corner(t, defender)
                                                                 : kbn_corner(t, defender ^ 7);
    else
        score = 0;
    return score;
}

// Bonus for the side ahead in material (trading down helps it), the queen
// bonus and the bishop pair, added to the two sides' sums.
void imbalance(const SearchState& state, const SideMaterial side[2], Score sums[2]) {
    const EvalTables& t = *state.tables;
    const Score x = num(t.exchange_share) * state.params->exchange_scale / 100;
    const SideMaterial& w = side[white];
    const SideMaterial& b = side[black];
    const int d = w.units - b.units;
    const int dm = (w.knights + w.bishops) - (b.knights + b.bishops);
    if (d > 4) sums[white] += 4 * x;
    else if (d < -4) sums[black] += 4 * x;
    else if (d > 2) { if (w.pawns > 1) sums[white] += 2 * x; }
    else if (d < -2) { if (b.pawns > 1) sums[black] += 2 * x; }
    else if (dm > 2) sums[white] += 3 * x / 2;
    else if (dm < -2) sums[black] += 3 * x / 2;
    else if (dm == 2) sums[white] += w.bishops > 0 ? 3 * x / 2 : x;
    else if (dm == -2) sums[black] += b.bishops > 0 ? 3 * x / 2 : x;
    else {
        if (d == 2 && w.pawns > 1) sums[white] += w.bishops > 0 ? 2 * x / 3 : x;
        if (d == -2 && b.pawns > 1) sums[black] += b.bishops > 0 ? 2 * x / 3 : x;
    }
    int open = 16 - w.pawns - b.pawns;
    if (open > 10) open = 10;
    const int pair = open * state.params->bishop_pair_scale / 6;
    for (int us = white; us <= black; ++us) {
        const SideMaterial& other = side[1 - us];
        sums[us] += 4 * x * side[us].queens / 3;
        if (side[us].bishops < 2) continue;
        const Score share = num(t.bishop_pair_share[other.bishops > 0 ? 2 : other.knights > 0 ? 1 : 0]);
        sums[us] += share * pair / 100;
    }
}

// The board-dependent rules a material balance leaves open, in
// MaterialEntry::rules.
constexpr uint32_t rule_wrong_rook_pawn[2] = {1, 2};
constexpr uint32_t rule_opposite_bishops = 4;
constexpr uint32_t rule_bare_king[2] = {8, 16};

// The men counts of both sides, four bits a piece kind (no side can have
// sixteen of one), and whether castling rights remain. The top bit keeps it
// apart from an empty entry's 0.
uint64_t material_signature(const SearchState& state) {
    uint64_t key = uint64_t(1) << 63 | (state.castle_rights != 0 ? 1 : 0);
    for (int colour = white; colour <= black; ++colour)
        for (int type = queen; type <= pawn; ++type)
            key = key << 4 ^ uint64_t(state.men_count[code_of(type, colour)]);
    return key;
}

MaterialEntry& material_entry(EvalCache& cache, uint64_t key) {
    return cache.material[(key * 0x9e3779b97f4a7c15ULL) >> 55 & (material_entries - 1)];
}

// Everything the material alone decides, for a signature not yet in the
// table: the same rules as the direct path below, in the same order, with
// the board-dependent ones left as flags.
void fill_material_entry(const SearchState& state, const SideMaterial side[2], uint64_t key, MaterialEntry& entry) {
    int scale[2] = {full_scale, full_scale};
    uint32_t rules = 0;
    for (int us = white; us <= black; ++us) {
        material_scales(side[us], scale[us]);
        // The wrong rook pawn sets the scale to 0, which the pawnless rules
        // keep at 0: testing it after them changes nothing.
        if (wrong_rook_pawn_material(side[us])) rules |= rule_wrong_rook_pawn[us];
        pawnless_scales(side[us], side[1 - us], scale[us]);
    }
    if (opposite_bishops_material(side)) rules |= rule_opposite_bishops;
    for (int us = white; us <= black; ++us)
        if (side[1 - us].units == 0 && side[us].units >= 5) rules |= rule_bare_king[us];
    Score sums[2] = {0, 0};
    imbalance(state, side, sums);
    entry.key = key;
    entry.params = state.params;
    entry.imbalance[white] = value_of(sums[white]);
    entry.imbalance[black] = value_of(sums[black]);
    entry.scale[white] = int16_t(scale[white]);
    entry.scale[black] = int16_t(scale[black]);
    entry.rules = rules;
}

// The rules evaluated one by one: the traced evaluation needs every table
// value that goes into the sums.
bool score_material_directly(SearchState& state, int scale[2], Score& score) {
    const SideMaterial side[2] = {side_material(state, white), side_material(state, black)};
    for (int us = white; us <= black; ++us) {
        material_scales(side[us], scale[us]);
        wrong_rook_pawn(state, us, side[us], scale);
        pawnless_scales(side[us], side[1 - us], scale[us]);
    }
    opposite_bishops(state, side, scale);

    for (int us = white; us <= black; ++us) {
        if (side[1 - us].units == 0 && side[us].units >= 5) {
            const Score value = bare_king_score(state, us, side[us]);
            score = us == white ? value : -value;
            return true;
        }
    }
    Score sums[2] = {material_sum(state, white), material_sum(state, black)};
    imbalance(state, side, sums);
    score = sums[white] - sums[black];
    return false;
}

}  // namespace

bool score_material(SearchState& state, int scale[2], Score& score) {
    state.params = select_params(state);
    // A plain `if`: the direct path stays referenced in the engine too.
    if (eval_tracing) {
        return score_material_directly(state, scale, score);
    } else {
        const uint64_t key = material_signature(state);
        MaterialEntry& entry = material_entry(*state.eval_cache, key);
        if (entry.key != key) {
            const SideMaterial side[2] = {side_material(state, white), side_material(state, black)};
            fill_material_entry(state, side, key, entry);
        }
        scale[white] = entry.scale[white];
        scale[black] = entry.scale[black];
        if (entry.rules != 0) {
            const SideMaterial side[2] = {side_material(state, white), side_material(state, black)};
            for (int us = white; us <= black; ++us)
                if (entry.rules & rule_wrong_rook_pawn[us]) wrong_rook_pawn(state, us, side[us], scale);
            if (entry.rules & rule_opposite_bishops) opposite_bishops(state, side, scale);
            for (int us = white; us <= black; ++us) {
                if (entry.rules & rule_bare_king[us]) {
                    const int value = value_of(bare_king_score(state, us, side[us]));
                    score = Score(us == white ? value : -value);
                    return true;
                }
            }
        }
        score = Score(state.psq_sum[white] + entry.imbalance[white] - (state.psq_sum[black] + entry.imbalance[black]));
        return false;
    }
}
