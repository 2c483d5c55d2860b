// The lines of a MultiPV search. Every iteration finds the best root move,
// then the best of the others, and so on: the ordinary root search runs over
// the root moves from index k on, after the moves of lines 0 to k - 1 were
// brought to the front of the list. Each line keeps its own aspiration
// window, so a line whose score moves is searched again without disturbing
// the others.

#include <algorithm>

#include "search/root.h"
#include "search/search.h"
#include "search/time_control.h"
#include "search/trans_table.h"

namespace {

// Moves the root move at index `from` to index `to` (to <= from); the moves
// between slide down one place with their ordering scores.
void bring_forward(PlyRecord& root, int from, int to) {
    const Move m = root.moves[from];
    const int score = root.scores[from];
    for (int j = from; j > to; --j) {
        root.moves[j] = root.moves[j - 1];
        root.scores[j] = root.scores[j - 1];
    }
    root.moves[to] = m;
    root.scores[to] = score;
}

int index_of(const PlyRecord& root, Move m, int first) {
    for (int i = first; i < root.move_count; ++i)
        if (root.moves[i] == m) return i;
    return first;
}

// The root record takes the line's variation and score: before the line is
// searched (an abort on its first move leaves that variation in place), and
// as the result of a search.
void load_line(PlyRecord& root, const RootLine& line) {
    std::copy(line.pv, line.pv + line.pv_length, root.pv);
    root.pv_length = line.pv_length;
    root.best_score = line.score;
    root.best_move = line.pv[0];
    root.bound = line.bound;
}

void save_line(RootLine& line, const PlyRecord& root) {
    line.pv_length = std::max(1, root.pv_length);
    std::copy(root.pv, root.pv + line.pv_length, line.pv);
    line.score = root.best_score;
    line.bound = root.bound;
}

void show_line(const SearchState& state, int index) {
    if (root_line_printer) root_line_printer(state, index);
}

// Searches line k at the root record's depth until its window holds, or
// fails where the plain search would not repeat the iteration either; each
// failed window is shown with its bound. False when the search was aborted.
bool search_line(SearchState& state, int k) {
    PlyRecord& root = state.ply_records[0];
    RootLine& line = root_lines[k];
    for (;;) {
        root.alpha = line.window.alpha;
        root.beta = line.window.beta;
        load_line(root, line);
        search_root(state, k);
        if (abort_flag) return false;
        save_line(line, root);
        bring_forward(root, index_of(root, line.pv[0], k), k);
        const WindowResult result =
            next_window(line.window, line.score, line.bound, iteration_depth, false);
        // The best line stands for the whole search in the clock's eyes, as
        // the single line of the plain search does.
        if (k == 0 && (result == WindowResult::fail_high || result == WindowResult::held))
            unstable_score = 0;
        if (result != WindowResult::fail_low && result != WindowResult::fail_high) return true;
        show_line(state, k);
    }
}

// After an iteration: the lines best first (ties keep their order), their
// moves at the head of the root list in that order and the other moves
// ordered by the size of their subtrees.
void order_lines(PlyRecord& root) {
    for (int k = 1; k < root_line_count; ++k)
        for (int j = k; j > 0 && root_lines[j].score > root_lines[j - 1].score; --j)
            std::swap(root_lines[j], root_lines[j - 1]);
    for (int k = 0; k < root_line_count; ++k) {
        root.moves[k] = root_lines[k].pv[0];
        root.scores[k] = pv_move_order_score + root_line_count - k;
    }
    sort_root_list(root);
}

}  // namespace

void start_root_lines(SearchState& state) {
    const PlyRecord& root = state.ply_records[0];
    root_line_count = std::min(multi_pv, root.move_count);
    for (int k = 0; k < root_line_count; ++k) {
        RootLine& line = root_lines[k];
        line.pv[0] = root.moves[k];
        line.pv_length = 1;
        line.score = root.scores[k];
        line.bound = exact;
        line.window = {line.score - first_half_width, line.score + first_half_width,
                       narrow_half_width, 0};
    }
}

void search_root_lines(SearchState& state) {
    PlyRecord& root = state.ply_records[0];
    for (int k = 0; k < root_line_count; ++k) {
        if (search_line(state, k)) continue;
        // The best line of an aborted first search stands as the plain
        // search leaves it; a later line gives way to the best one.
        if (k > 0) load_line(root, root_lines[0]);
        return;
    }
    order_lines(root);
    for (int k = 0; k < root_line_count; ++k) show_line(state, k);
    load_line(root, root_lines[0]);
}

bool mate_limit_reached(int score, int bound) {
    const int moves = time_control.mate_moves;
    return moves > 0 && bound == exact && score >= mate_score - ply_step * 2 * moves;
}
