#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The tool set linked statically (the default) against the same tool set
# linked to Debian's shared FFmpeg and x264 libraries (KE_STATIC_MEDIA=OFF,
# built into build/linux-release-shared), side by side in one run:
#   1. a tool's start to its exit doing nothing (its help or its usage line),
#      every tool, interleaved (ke_bench_tool_start, Google Benchmark): wall
#      time and the tool's own processor time;
#   2. a queue of eight 3-second 320x240 clips (HuffYUV with PCM sound),
#      preset express, through kivra-encoder-cli with each build, against one
#      ffmpeg command per clip with the same encoder settings run one after
#      another; the three alternate, medians of RUNS runs. Besides the wall
#      time, the processor time of each (the program with its tools, ffmpeg
#      with its shell loop): on a machine other work keeps busy, the wall
#      times swing with that work, the processor times much less.
#   bash bench/startup/compare.sh [RUNS]   (default 5)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
runs=${1:-5}
targets=(ke_toolset kivra-encoder-cli wav_extractor ke_bench_tool_start)
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release -j "$(nproc)" --target "${targets[@]}" >/dev/null
cmake --preset linux-release -B build/linux-release-shared -DKE_STATIC_MEDIA=OFF >/dev/null
cmake --build build/linux-release-shared -j "$(nproc)" --target "${targets[@]}" >/dev/null
static_bin="$top/build/linux-release/bin"
shared_bin="$top/build/linux-release-shared/bin"

count_libs() { ldd "$1" | grep -c '=>' || true; }
echo "a  static:  $static_bin ($(count_libs "$static_bin/x264.exe") shared libraries loaded by x264.exe)"
echo "b  shared:  $shared_bin ($(count_libs "$shared_bin/x264.exe") shared libraries loaded by x264.exe)"
echo
"$static_bin/ke_bench_tool_start" "$static_bin" "$shared_bin" --benchmark_repetitions="$runs" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_min_time=0.3 2>&1 | grep -E '^(Benchmark|-+$|Start/.*_median)'

work=$(mktemp -d /tmp/kivra-bench-start-XXXXXX)
trap 'rm -rf "$work"' EXIT
ffmpeg -v error -y -f lavfi -i "testsrc2=size=320x240:rate=25:duration=3" \
  -f lavfi -i "sine=frequency=440:duration=3:sample_rate=48000" -ac 2 \
  -c:v huffyuv -c:a pcm_s16le "$work/clip.avi"
queue=()
for n in 1 2 3 4 5 6 7 8; do cp "$work/clip.avi" "$work/q$n.avi"; queue+=("$work/q$n.avi"); done

# The bitrate the program plans for 320x240 at 25 frames per second from the
# express preset's base of 1500 kbit/s (cap 5000), and its encoder options.
bitrate=$(awk 'BEGIN { a = 320*240/307200; b = 26/24; m = 0.92^(a-1)*a*1500; r = int(0.64^(b-1)*b*m);
                       print (r > 5000 ? 5000 : r) }')
x264_params="deblock=1,0:bframes=4:b-adapt=1:rc-lookahead=36:ref=3:level=4.1"

calc() { awk "BEGIN { printf \"%.3f\", $1 }"; }
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# COMMAND... run under /usr/bin/time; sets t (wall) and c (processor time
# of COMMAND and every child it waited for).
timed() {
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$@"
  read -r wall user system < "$work/time"
  t=$wall
  c=$(calc "$user + $system")
}
run_cli() {  # BIN
  timed "$1/kivra-encoder-cli" --preset express "${queue[@]}" >"$work/cli.log" 2>&1 ||
    { cat "$work/cli.log" >&2; exit 1; }
  rm -f "$work"/q*_express.mp4
}
run_ffmpeg() {
  timed bash -c 'for clip in "${@:4}"; do
      ffmpeg -v error -y -i "$clip" -c:v libx264 -preset fast -b:v "$1k" -maxrate 62500k \
        -bufsize 50000k -x264-params "$2" -c:a aac -b:a 160k "$3"
    done' ffmpeg-queue "$bitrate" "$x264_params" "$work/ffmpeg.mp4" "${queue[@]}"
}

as="" bs="" fs="" acs="" bcs="" fcs=""
for (( i = 0; i < runs; i++ )); do
  run_cli "$static_bin"; as+=" $t"; acs+=" $c"
  run_cli "$shared_bin"; bs+=" $t"; bcs+=" $c"
  run_ffmpeg; fs+=" $t"; fcs+=" $c"
done
a=$(echo "$as" | median); b=$(echo "$bs" | median); f=$(echo "$fs" | median)
ac=$(echo "$acs" | median); bc=$(echo "$bcs" | median); fc=$(echo "$fcs" | median)
echo
printf 'queue: eight 3 s 320x240 clips, preset express, %s kbit/s (medians of %s runs; load %s)\n' \
  "$bitrate" "$runs" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '                                          wall   processor\n'
printf '  a  kivra-encoder-cli, static tool set %7.2f s %7.2f s\n' "$a" "$ac"
printf '  b  kivra-encoder-cli, shared tool set %7.2f s %7.2f s\n' "$b" "$bc"
printf '  f  ffmpeg, one clip after another     %7.2f s %7.2f s\n' "$f" "$fc"
printf 'wall:      a/f %s   b/f %s   b/a %s   (b-a)/8 %s s per task\n' "$(calc "$a/$f")" \
  "$(calc "$b/$f")" "$(calc "$b/$a")" "$(calc "($b-$a)/8")"
printf 'processor: a/f %s   b/f %s   b/a %s   (b-a)/8 %s s per task\n' "$(calc "$ac/$fc")" \
  "$(calc "$bc/$fc")" "$(calc "$bc/$ac")" "$(calc "($bc-$ac)/8")"
