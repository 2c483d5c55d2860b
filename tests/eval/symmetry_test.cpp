// Colour symmetry: every position of small move trees evaluates exactly as
// its colour mirror does, from the side to move's view, on the computed
// path and on the cache path, with zero weights and with the shipped ones,
// and with tables whose every value is changed at random (a square table is
// from each colour's own side, so no table may break the symmetry).

#include <random>

#include "eval/eval_cache.h"
#include "eval/psq.h"
#include "eval/symmetry_walk.h"
#include "eval/table_set.h"
#include "eval_fixture.h"

namespace {

SearchState tree;
SearchState mirrored;

// Evaluates the tree position twice (computed, then cached) and its mirror
// twice; the walk below a position stops at the first failure.
bool compare_with_mirror(SearchState& position) {
    const int computed = evaluate(position, eval_full);
    EXPECT_EQ(evaluate(position, eval_full), computed);
    copy_search_state(mirrored, position);
    mirror_board(mirrored);
    EXPECT_EQ(evaluate(mirrored, eval_full), computed);
    EXPECT_EQ(evaluate(mirrored, eval_full), computed);
    return !::testing::Test::HasFailure();
}

int walk_all_roots() { return walk_symmetry_trees(tree, compare_with_mirror); }

}  // namespace

using Symmetry = EvalTest;

TEST_F(Symmetry, MirroredPositionsEvaluateAlikeWithZeroWeights) {
    const int compared = walk_all_roots();
    EXPECT_GT(compared, 5000);
}

TEST_F(Symmetry, MirroredPositionsEvaluateAlikeWithShippedWeights) {
    use_shipped_personality();
    walk_all_roots();
}

TEST_F(Symmetry, MirroredPositionsEvaluateAlikeWithAnyTables) {
    use_shipped_personality();
    std::mt19937 random(11);
    EvalTables changed = default_tables;
    int32_t* values = table_values(changed);
    for (int f = 0; f < table_field_count; ++f) {
        const TableField& field = table_fields[f];
        if (field.shape == TableShape::counts) continue;
        for (int i = 0; i < field.count; ++i) {
            // Every value moves, by 1 to `wide` either way.
            const int wide = 3 + std::abs(values[field.offset + i]) / 3;
            const int step = 1 + int(random() % wide);
            values[field.offset + i] = std::clamp(values[field.offset + i] + (random() % 2 ? step : -step),
                                                  field.min_value, field.max_value);
        }
    }
    tables_in_force = changed;
    init_psq();
    clear_eval_table(main_eval_cache);
    walk_all_roots();
    tables_in_force = default_tables;
    init_psq();
    clear_eval_table(main_eval_cache);
}
