#!/usr/bin/env bash
# A queue of small clips with one job against several, side by side in one
# run: eight 3-second 320x240 HuffYUV clips with sound, preset "express",
# `kivra-encoder-cli --jobs 1` and `--jobs N` (default: one per core)
# alternating, each the median of RUNS runs. Prints the wall times and their
# ratio. One x264 run over so small a clip keeps only part of the machine
# busy; several tasks at once fill it.
#   bash bench/encode/jobs.sh [RUNS [JOBS]]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
runs=${1:-3}
jobs=${2:-$(nproc)}
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release -j "$(nproc)" >/dev/null
cli="$top/build/linux-release/bin/kivra-encoder-cli"

work=$(mktemp -d /tmp/kivra-jobs-XXXXXX)
trap 'rm -rf "$work"' EXIT
for i in 1 2 3 4 5 6 7 8; do
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=320x240:rate=25:duration=3" \
    -f lavfi -i "sine=frequency=440:duration=3:sample_rate=48000" \
    -c:v huffyuv -c:a pcm_s16le "$work/clip$i.avi"
done

now() { date +%s.%N; }
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

one="" many=""
for _ in $(seq "$runs"); do
  for n in 1 "$jobs"; do
    rm -f "$work"/*.mp4
    start=$(now)
    "$cli" --jobs "$n" --preset express "$work" >/dev/null
    took=$(awk "BEGIN { printf \"%.3f\", $(now) - $start }")
    if [ "$n" = 1 ]; then one="$one $took"; else many="$many $took"; fi
  done
done
a=$(echo "$one" | median)
b=$(echo "$many" | median)
echo "eight 3-second 320x240 clips, preset express, median of $runs runs on $(nproc) cores:"
echo "  --jobs 1      $a s"
echo "  --jobs $jobs      $b s"
awk "BEGIN { printf \"  ratio         %.2f (one job's time / $jobs jobs' time)\n\", $a / $b }"
