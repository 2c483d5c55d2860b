#!/bin/sh
# Makes the training games of data/strong_games/: 84 chunks of 200 games
# (16,800 games, some 7 % of them a repeat of another) of stockfish and
# toga2, seed 1, by two gen_games workers side by side, one on each half of
# the chunks. Chunks already complete are skipped, so running this again
# resumes a stopped run; with the same seed and engine versions it makes the
# same games again.
#
#   tools/datagen/make_games.sh            (from anywhere; build gen_games first:
#                                           cmake --build build/release --target gen_games)
#
# GEN_GAMES names another gen_games program; extra arguments (for example
# --sf-nodes 2000) go to both workers.
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
program=${GEN_GAMES:-$root/build/release/gen_games}
out=$root/data/strong_games
seed=1
chunk_size=200
chunks=84
half=$((chunks / 2))

if [ ! -x "$program" ]; then
    echo "make_games.sh: $program not found; build the gen_games target first" >&2
    exit 1
fi
mkdir -p "$out"
cd "$root"
echo "started $(date '+%F %T'): $chunks chunks of $chunk_size games into $out"
"$program" --out "$out" --seed $seed --chunk-size $chunk_size \
    --first-chunk 0 --last-chunk $((half - 1)) "$@" &
first=$!
"$program" --out "$out" --seed $seed --chunk-size $chunk_size \
    --first-chunk $half --last-chunk $((chunks - 1)) "$@" &
second=$!
status=0
wait $first || status=1
wait $second || status=1
done_chunks=$(ls "$out" | grep -c '^games_[0-9]*\.pgn\.xz$' || true)
echo "finished $(date '+%F %T'): $done_chunks of $chunks chunks complete"
exit $status
