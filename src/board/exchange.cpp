// Static exchange evaluation. Both sides keep recapturing on the target
// square with their cheapest man; the gain list is then folded back from the
// end so that each side may stop as soon as continuing would lose. No move is
// made: attackers are collected once, and men hidden behind a departing
// slider join when it leaves.

#include "board/exchange.h"

// ---------------------------------------------------------------- constants

namespace {

// Values by piece code. The king's 99 makes a king capture onto a defended
// square lose more than anything it could win, so the fold-back refuses it.
// Sized for every value of a move's 4-bit piece fields, so a corrupt move
// word read from the transposition table cannot index past the end.
constexpr int exchange_value[16] = {0, 99, 9, 5, 3, 3, 1, 99, 9, 5, 3, 3, 1, 0, 0, 0};

// A colour never has more men than this, so a list cannot overflow: every
// man enters at most once (directly or as an x-ray behind another).
constexpr int max_attackers = 16;
// One entry for the first capture plus one per recapture.
constexpr int max_gains = 2 * max_attackers + 1;

constexpr int orthogonal_steps[4] = {16, -16, 1, -1};
constexpr int diagonal_steps[4] = {17, 15, -15, -17};

// ------------------------------------------------------------------ records

// The attacking squares of one colour, in the order they were found. Entries
// before `next` have already captured; the cheapest of the rest is swapped
// to `next` when that colour captures.
struct AttackerList {
    int squares[max_attackers];
    int count;
    int next;
};

// -------------------------------------------------------------- functions

void add_attacker(AttackerList& list, int sq) {
    if (list.count < max_attackers) list.squares[list.count++] = sq;
}

bool is_orthogonal_step(int step) { return step == 1 || step == -1 || step == 16 || step == -16; }

// Whether the man of code p attacks along a line of the given step.
bool slides_along(int p, int step) {
    const int type = piece_type[p];
    if (type == queen) return true;
    return type == (is_orthogonal_step(step) ? rook : bishop);
}

// The first occupied slot from sq outward by step (sq itself excluded).
int first_occupied(const SearchState& state, int sq, int step) {
    do sq += step;
    while (state.board[sq] == empty);
    return sq;
}

// The slider that joins, on the line from t through `gone`, once the man on
// `gone` has left: its square, or -1.
int x_ray_behind(const SearchState& state, int t, int gone) {
    const int step = attack_entry(gone - t).step;
    if (step == 0) return -1;
    const int sq = first_occupied(state, gone, step);
    const int p = state.board[sq];
    if (p == border || !slides_along(p, step)) return -1;
    return sq;
}

// After the man on `gone` has captured (or left for the first move), the
// slider behind it on the line from t joins its colour's list.
void add_x_ray(const SearchState& state, AttackerList lists[2], int t, int gone) {
    const int sq = x_ray_behind(state, t, gone);
    if (sq >= 0) add_attacker(lists[piece_colour[state.board[sq]]], sq);
}

// Rook or queen on the four orthogonal lines, bishop or queen on the four
// diagonals: of one colour, the first man on each line, unless it stands on
// `skip`. The sliders are found from the piece lists (one table lookup each
// rejects most of them) rather than by walking all eight lines, and entered
// in the order of the lines: orthogonal_steps, then diagonal_steps.
void collect_sliders(const SearchState& state, AttackerList& list, int colour, int t, int skip) {
    // The slider first on each line from t, by the line's step (index
    // step + 17), or -1.
    int first_on_line[35];
    for (int step : orthogonal_steps) first_on_line[step + 17] = -1;
    for (int step : diagonal_steps) first_on_line[step + 17] = -1;
    bool any = false;
    for (int type : {queen, rook, bishop}) {
        const int line_flag = type == queen ? flag_queen : type == rook ? flag_rook : flag_bishop;
        for (const PieceNode* node = state.piece_list[code_of(type, colour)]; node; node = node->next) {
            const int sq = node->sq;
            const AttackEntry& entry = attack_entry(sq - t);
            if (!(entry.flags & line_flag) || sq == skip) continue;
            int between = t + entry.step;
            while (between != sq && state.board[between] == empty) between += entry.step;
            if (between != sq) continue;
            first_on_line[entry.step + 17] = sq;
            any = true;
        }
    }
    if (!any) return;
    for (int step : orthogonal_steps)
        if (const int sq = first_on_line[step + 17]; sq >= 0) add_attacker(list, sq);
    for (int step : diagonal_steps)
        if (const int sq = first_on_line[step + 17]; sq >= 0) add_attacker(list, sq);
}

// Every man of one colour attacking t except the one on `skip`, in a fixed
// order: pawns, knights, sliders, king.
void collect_attackers(const SearchState& state, AttackerList& list, int colour, int t, int skip) {
    const int* board = state.board;
    if (colour == white) {
        if (t - 17 != skip && board[t - 17] == white_pawn) add_attacker(list, t - 17);
        if (t - 15 != skip && board[t - 15] == white_pawn) add_attacker(list, t - 15);
    } else {
        if (t + 15 != skip && board[t + 15] == black_pawn) add_attacker(list, t + 15);
        if (t + 17 != skip && board[t + 17] == black_pawn) add_attacker(list, t + 17);
    }
    for (const PieceNode* node = state.piece_list[code_of(knight, colour)]; node; node = node->next)
        if (node->sq != skip && (attack_entry(t - node->sq).flags & flag_knight)) add_attacker(list, node->sq);
    collect_sliders(state, list, colour, t, skip);
    const PieceNode* node = state.piece_list[code_of(king, colour)];
    if (node && node->sq != skip && (attack_entry(t - node->sq).flags & flag_king)) add_attacker(list, node->sq);
}

// Takes the cheapest remaining attacker (the earliest on ties) out of the
// list and returns its square.
int pop_cheapest(const SearchState& state, AttackerList& list) {
    int best = list.next;
    for (int i = list.next + 1; i < list.count; ++i)
        if (exchange_value[state.board[list.squares[i]]] < exchange_value[state.board[list.squares[best]]])
            best = i;
    const int sq = list.squares[best];
    list.squares[best] = list.squares[list.next];
    list.squares[list.next++] = sq;
    return sq;
}

}  // namespace

int static_exchange(const SearchState& state, Move m) {
    const int from = move_from(m);
    const int to = move_to(m);
    const int piece = move_piece(m);
    const int mover = piece >= white_king && piece <= black_pawn ? piece_colour[piece] : state.to_move;
    int side = 1 - mover;  // the first to recapture

    AttackerList lists[2];  // only count and next need a start value
    lists[white].count = lists[white].next = lists[black].count = lists[black].next = 0;
    // Nothing to take back with, not even a slider behind the mover: the
    // first capture stands, and the mover's own men need not be looked for.
    collect_attackers(state, lists[side], side, to, from);
    if (lists[side].count == 0) {
        const int behind = x_ray_behind(state, to, from);
        if (behind < 0 || piece_colour[state.board[behind]] != side) return exchange_value[move_capture(m)] * 100;
    }
    collect_attackers(state, lists[mover], mover, to, from);
    add_x_ray(state, lists, to, from);

    // Men already used stay on the board; the list walk never revisits them,
    // and x-ray walks only look beyond the man that just captured.
    int gain[max_gains];
    gain[0] = exchange_value[move_capture(m)];
    int standing = exchange_value[piece];
    int n = 1;
    while (lists[side].next < lists[side].count && n < max_gains) {
        gain[n] = standing - gain[n - 1];
        const int sq = pop_cheapest(state, lists[side]);
        standing = exchange_value[state.board[sq]];
        add_x_ray(state, lists, to, sq);
        side = 1 - side;
        ++n;
    }
    for (int i = n - 1; i > 0; --i)
        if (-gain[i] < gain[i - 1]) gain[i - 1] = -gain[i];
    return gain[0] * 100;
}

bool exchange_loses(const SearchState& state, Move m) {
    const int piece = move_piece(m);
    const int surplus = exchange_value[piece] - exchange_value[move_capture(m)];
    if (surplus <= 0) return false;
    // A man worth at least two more than what it takes, taken back by a pawn,
    // loses at least a pawn whatever follows: the full exchange would say so
    // too. (A quiet pawn move, worth one more than nothing, needs the full
    // exchange.)
    const int to = move_to(m);
    const int mover = piece >= white_king && piece <= black_pawn ? piece_colour[piece] : state.to_move;
    if (surplus >= 2 && (mover == white ? state.board[to + 15] == black_pawn || state.board[to + 17] == black_pawn
                                        : state.board[to - 15] == white_pawn || state.board[to - 17] == white_pawn))
        return true;
    return static_exchange(state, m) < 0;
}
