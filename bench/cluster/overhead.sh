#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# What the cluster path adds to an encode, on the local cluster of
# scripts/slurm-local (as root), with 1 node and with 3 nodes, side by side
# in one run; then the time from a node's death to its task done elsewhere.
#   bench/cluster/overhead.sh [BIN]   (BIN: build/linux-release/bin if built,
#                                      else build/linux/bin)
# For each cluster size, RUNS runs (default 3) of the front-end on one task,
# each split into: submission (the front-end's start to its "submitted"
# line: the task list and sbatch), start (to the element's start record),
# prologue (to the CLI's start), the encode itself (the CLI's own time, from
# the element's log), record (the CLI's end to the exit record) and notice
# (to the front-end's exit; it polls every POLL seconds, default 0.5). Then
# one run of 6 tasks at once. It stops any cluster slurm-local runs, and
# leaves none running.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=bench/bin-folder.sh
. "$top/bench/bin-folder.sh"
bin=$(ke_bench_bin "$top" kivra-encoder-cli "${1:-}")
front="$bin/kivra-encoder-slurm"
[ -x "$front" ] && [ -x "$bin/kivra-encoder-cli" ] || { echo "overhead: no kivra-encoder-slurm and CLI in $bin" >&2; exit 1; }
runs=${RUNS:-3} poll=${POLL:-0.5}
local_cluster="$top/scripts/slurm-local"
why=$("$local_cluster" check) || { echo "overhead: $why" >&2; exit 1; }

work=$(mktemp -d /tmp/ke-cluster-bench-XXXXXX)
finish() { "$local_cluster" down >/dev/null 2>&1 || true; rm -rf "$work"; }
trap finish EXIT
export LC_ALL=C.UTF-8

now() { echo "${EPOCHREALTIME//[!0-9]/}"; } # microseconds
mtime() { stat -c %.6Y "$1" | tr -d '.,'; }
ms() { printf '%d' $(( $1 / 1000 )); }
median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

for i in 1 2 3 4 5 6; do
  mkdir -p "$work/src$i"
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=64x48:rate=10 -frames:v 10 -c:v huffyuv "$work/src$i/clip.avi"
done
mkdir -p "$work/long"
ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=10 -frames:v 60 -c:v huffyuv "$work/long/clip.avi"

# one_run SRC...: the front-end over SRC; prints the phases in microseconds
# (per task, the mean over the tasks): submission start element encode
# notice total added, where element is the element script's own time around
# the CLI (reading its task, its records) and added is total - encode.
one_run() {
  local jobs="$work/jobs-$RANDOM$RANDOM" t0 submitted="" line
  mkdir -p "$jobs"
  rm -f "$work"/src*/*.mp4
  t0=$(now)
  while IFS= read -r line; do
    [[ $line == submitted* ]] && submitted=$(now)
  done < <("$front" --poll "$poll" --job-root "$jobs" --scratch "$work/scratch" --preset express "$@" 2>&1)
  local t_end
  t_end=$(now)
  local job
  job=$(ls -d "$jobs"/*/)
  local t n=0 start_sum=0 element_sum=0 encode_sum=0 last_record=0 started took record
  for t in "$job"/started/*; do
    n=$((n + 1))
    read -r started _ < "$t"
    started=${started//[!0-9]/}
    took=$(sed -n 's/^=== exit 0 after \([0-9.]*\) s.*/\1/p' "$job/logs/task-${t##*/}.log" | tr -d .)000
    record=$(mtime "$job/status/${t##*/}")
    start_sum=$(( start_sum + started - submitted ))
    element_sum=$(( element_sum + record - took - started ))
    encode_sum=$(( encode_sum + took ))
    [ "$record" -gt "$last_record" ] && last_record=$record
  done
  local total=$(( t_end - t0 ))
  echo "$(( submitted - t0 )) $(( start_sum / n )) $(( element_sum / n )) $(( encode_sum / n ))" \
       "$(( t_end - last_record )) $total $(( total - encode_sum / n ))"
}

report() { # LABEL: the medians of the phases in $work/phases
  local label=$1 col name values
  local names=(submission start element encode notice total added)
  printf '%-30s' "$label"
  for col in 1 2 3 4 5 6 7; do
    name=${names[col - 1]}
    values=$(cut -d' ' -f"$col" "$work/phases" | paste -sd' ')
    printf ' %s %d' "$name" "$(ms "$(median <<< "$values")")"
  done
  echo " (ms)"
}

for nodes in 1 3; do
  "$local_cluster" down >/dev/null 2>&1 || true
  "$local_cluster" up --nodes "$nodes" >/dev/null
  : > "$work/phases"
  for ((r = 0; r < runs; r++)); do one_run "$work/src1" >> "$work/phases"; done
  report "$nodes node(s), 1 task (median of $runs)"
  : > "$work/phases"
  one_run "$work"/src[1-6] >> "$work/phases"
  report "$nodes node(s), 6 tasks (means)"
done

# A node's death mid-encode: from the kill to the node set down, to the
# task's start again elsewhere, to its exit record, to the front-end's exit.
jobs="$work/jobs-death"
mkdir -p "$jobs"
"$front" --poll "$poll" --job-root "$jobs" --scratch "$work/scratch" --preset express "$work/long" > "$work/death.out" 2>&1 &
front_pid=$!
until grep -qs 'Encoding video' "$jobs"/*/logs/task-1.log; do sleep 0.1; done
node=$(sed -n 's/.* on \([^ ]*\)$/\1/p' "$jobs"/*/started/1)
killed=$(now)
"$local_cluster" node kill "$node" >/dev/null
down=""
while [ -z "$down" ] || ! grep -qs ' attempt 2 ' "$jobs"/*/started/1; do
  [ -n "$down" ] || ! sinfo -h -n "$node" -o %t | grep -q down || down=$(now)
  sleep 0.1
done
wait "$front_pid" || true
ended=$(now)
read -r restarted _ < "$(ls "$jobs"/*/started/1)"
restarted=${restarted//[!0-9]/}
done_at=$(mtime "$(ls "$jobs"/*/status/1)")
echo "node death mid-encode (3 nodes): set down after $(ms $(( down - killed ))) ms," \
     "task started again after $(ms $(( restarted - killed ))) ms, done after $(ms $(( done_at - killed ))) ms," \
     "front-end ended after $(ms $(( ended - killed ))) ms"
