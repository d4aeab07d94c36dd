#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A queue of small clips run with several job counts, against ffmpeg with the
# same encoder settings one clip after another and CORES at a time (xargs
# -P), side by side in one run: eight 3-second 320x240 HuffYUV clips with
# PCM sound, preset "express". Every variant runs once per round, the rounds
# alternate them, and each figure is the median of RUNS rounds.
#
# Beside each wall time: the processor time of the run (the program with its
# tools, ffmpeg with its loop), the lower bound that this processor time
# spread over every core allows (processor time / cores), and how close the
# run comes to it (wall / bound; 1.00 is every core busy from start to end).
# On a machine that other work keeps busy the wall times swing with that
# work, the processor times much less: the load is printed with the figures.
#
#   bash bench/encode/jobs.sh [RUNS [JOBS...]]     (default: 5, jobs 1 2 3 4 0)
# Environment:
#   BEFORE=DIR       also run the kivra-encoder-cli in DIR (an earlier build's
#                    bin folder, its tools beside it) with each job count
#   LONG_SECONDS=S   also one S-second 1280x720 clip, --jobs 1 against one
#                    ffmpeg command (default 0: left out)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
runs=${1:-5}
shift || true
job_counts=("$@")
[ ${#job_counts[@]} -gt 0 ] || job_counts=(1 2 3 4 0)
cores=$(nproc)
long_seconds=${LONG_SECONDS:-0}
before=${BEFORE:-}
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release -j "$cores" --target kivra-encoder-cli ke_toolset wav_extractor >/dev/null
cli="$top/build/linux-release/bin/kivra-encoder-cli"
if [ -n "$before" ] && [ ! -x "$before/kivra-encoder-cli" ]; then
  echo "BEFORE=$before holds no kivra-encoder-cli" >&2
  exit 2
fi

work=$(mktemp -d /tmp/kivra-jobs-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/q" "$work/f" "$work/long"
ffmpeg -v error -y -f lavfi -i "testsrc2=size=320x240:rate=25:duration=3" \
  -f lavfi -i "sine=frequency=440:duration=3:sample_rate=48000" -ac 2 \
  -c:v huffyuv -c:a pcm_s16le "$work/clip.avi"
for i in 1 2 3 4 5 6 7 8; do cp "$work/clip.avi" "$work/q/clip$i.avi"; done
if [ "$long_seconds" != 0 ]; then
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=$long_seconds" \
    -f lavfi -i "sine=frequency=440:duration=$long_seconds:sample_rate=48000" -ac 2 \
    -c:v huffyuv -c:a pcm_s16le "$work/long/clip.avi"
fi

# The bitrate the program plans from the express preset's base of 1500 kbit/s
# (cap 5000) for WIDTH x HEIGHT at 25 frames per second, and its encoder
# options in ffmpeg's words.
bitrate_for() {
  awk -v w="$1" -v h="$2" 'BEGIN { a = w*h/307200; b = 26/24; m = 0.92^(a-1)*a*1500; r = int(0.64^(b-1)*b*m);
                                   print (r > 5000 ? 5000 : r) }'
}
x264_params="deblock=1,0:bframes=4:b-adapt=1:rc-lookahead=36:ref=3:level=4.1"

calc() { awk "BEGIN { printf \"%.3f\", $1 }"; }
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# COMMAND... under /usr/bin/time; appends the wall time and the processor
# time (COMMAND's and every child's it waited for) to walls[KEY], cpus[KEY].
declare -A walls cpus
timed() {  # KEY COMMAND...
  local key=$1 wall user system
  shift
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >"$work/out.log" 2>&1 ||
    { cat "$work/out.log" >&2; exit 1; }
  read -r wall user system < "$work/time"
  walls[$key]+=" $wall"
  cpus[$key]+=" $(calc "$user + $system")"
}

# ffmpeg runs at the priority the program gives its tools (nice 19, the idle
# scheduling class): on a busy machine both then get only the time that other
# work leaves over, and on an idle one the priority changes nothing.
ffmpeg_one() {  # BITRATE CLIP (writes CLIP_ffmpeg.mp4 beside it)
  chrt --idle 0 nice -n 19 ffmpeg -v error -y -i "$2" -c:v libx264 -preset fast -b:v "$1k" -maxrate 62500k -bufsize 50000k \
    -x264-params "$x264_params" -c:a aac -b:a 160k "${2%.avi}_ffmpeg.mp4"
}
export -f ffmpeg_one
export x264_params
queue_bitrate=$(bitrate_for 320 240)

run_cli() {  # KEY BIN JOBS
  timed "$1" "$2/kivra-encoder-cli" --jobs "$3" --preset express "$work/q"
  rm -f "$work"/q/*.mp4
}
run_ffmpeg() {  # KEY PARALLEL
  timed "$1" bash -c 'printf "%s\n" "$1"/q/*.avi | xargs -d "\n" -P "$2" -n 1 bash -c "ffmpeg_one $3 \"\$0\""' \
    ffmpeg-queue "$work" "$2" "$queue_bitrate"
  rm -f "$work"/q/*.mp4
}

keys=()
for n in "${job_counts[@]}"; do
  keys+=("jobs $n")
  [ -n "$before" ] && keys+=("before, jobs $n")
done
keys+=("ffmpeg, one at a time" "ffmpeg, $cores at a time")
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for (( round = 0; round < runs; round++ )); do
  for n in "${job_counts[@]}"; do
    run_cli "jobs $n" "$(dirname "$cli")" "$n"
    [ -n "$before" ] && run_cli "before, jobs $n" "$before" "$n"
  done
  run_ffmpeg "ffmpeg, one at a time" 1
  run_ffmpeg "ffmpeg, $cores at a time" "$cores"
  if [ "$long_seconds" != 0 ]; then
    timed "long: jobs 1" "$cli" --jobs 1 --preset express "$work/long/clip.avi"
    rm -f "$work"/long/*.mp4
    [ -n "$before" ] && { timed "long: before" "$before/kivra-encoder-cli" --jobs 1 --preset express \
                            "$work/long/clip.avi"; rm -f "$work"/long/*.mp4; }
    timed "long: ffmpeg" bash -c 'ffmpeg_one "$1" "$2"' ffmpeg-long "$(bitrate_for 1280 720)" "$work/long/clip.avi"
    rm -f "$work"/long/*.mp4
  fi
done
if [ "$long_seconds" != 0 ]; then
  keys+=("long: jobs 1" "long: ffmpeg")
  [ -z "$before" ] || keys+=("long: before")
fi

declare -A wall cpu
for key in "${keys[@]}"; do
  wall[$key]=$(echo "${walls[$key]}" | median)
  cpu[$key]=$(echo "${cpus[$key]}" | median)
done

printf 'queue: eight 3 s 320x240 clips, preset express, %s kbit/s; medians of %s alternating rounds\n' \
  "$queue_bitrate" "$runs"
printf 'on %s cores, load %s before the rounds and %s after\n' "$cores" "$load_before" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '  %-24s %8s %10s %8s %12s\n' "" wall processor bound "wall/bound"
for key in "${keys[@]}"; do
  [[ $key == long:* ]] && continue
  bound=$(calc "${cpu[$key]} / $cores")
  printf '  %-24s %7.2fs %9.2fs %7.2fs %12s\n' "$key" "${wall[$key]}" "${cpu[$key]}" "$bound" \
    "$(calc "${wall[$key]} / $bound")"
done

ratio_row() {  # LABEL A B
  printf '  %-44s %8s %10s\n' "$1" "$(calc "${wall[$2]} / ${wall[$3]}")" "$(calc "${cpu[$2]} / ${cpu[$3]}")"
}
echo
printf '  %-44s %8s %10s\n' "A against B" "A/B wall" "A/B proc."
for n in "${job_counts[@]}"; do
  for who in "" "before, "; do
    [ -z "$who" ] || [ -n "$before" ] || continue
    if [ "$n" = 1 ]; then
      ratio_row "${who}--jobs 1 / ffmpeg one at a time" "${who}jobs 1" "ffmpeg, one at a time"
    else
      ratio_row "${who}--jobs $n / ffmpeg $cores at a time" "${who}jobs $n" "ffmpeg, $cores at a time"
    fi
  done
done
for n in "${job_counts[@]}"; do
  [ "$n" = 1 ] || [ -z "${wall[jobs 1]:-}" ] || ratio_row "--jobs $n / --jobs 1" "jobs $n" "jobs 1"
done
if [ -n "$before" ]; then
  for n in "${job_counts[@]}"; do ratio_row "--jobs $n / before, --jobs $n" "jobs $n" "before, jobs $n"; done
fi
if [ "$long_seconds" != 0 ]; then
  echo
  printf 'one %s s 1280x720 clip, %s kbit/s:\n' "$long_seconds" "$(bitrate_for 1280 720)"
  for key in "long: jobs 1" "long: before" "long: ffmpeg"; do
    [ -n "${wall[$key]:-}" ] || continue
    printf '  %-24s %7.2fs %9.2fs\n' "$key" "${wall[$key]}" "${cpu[$key]}"
  done
  ratio_row "--jobs 1 / ffmpeg" "long: jobs 1" "long: ffmpeg"
  [ -z "$before" ] || ratio_row "before / ffmpeg" "long: before" "long: ffmpeg"
fi
