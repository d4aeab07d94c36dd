#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# End-to-end encoding cost, measured side by side in one run, preset "express":
#   a  kivra-encoder-cli
#   b  the same tool commands run directly one after another: the floor that
#      any orchestration can reach
#   i  the same as b at the priority the program gives its tools (nice 19, the
#      idle scheduling class): on a busy machine such tools get only the time
#      left over, which is not the orchestration's cost
#   c  HandBrakeCLI, x264 preset fast, the same bitrate and cap, AAC
#   d  one ffmpeg command, libx264 preset fast, the same bitrate and cap, AAC
# on a long clip (30 s of 720p HuffYUV with PCM) and a 3-second one, then a
# queue of four 3-second clips (a and b only), which gives the program's
# fixed cost per task, (a - b) / tasks. Then the tool set itself on the long
# clip:
#   e  the steps of b done by the x264 and ffmpeg programs (x264 writes
#      Matroska; ffmpeg copies it into MP4, encodes the AAC and joins)
#   w  the steps of b with the Windows x86-64 tool set under Wine (when
#      build/windows-x64 has been built) Prints wall times, the ratios and the
# CPU time of the program itself (its tools excluded). Each measurement is
# the median of RUNS runs (a and b alternate, so that both see the same load;
# the short clip gets three times as many).
#   bash bench/encode/compare.sh [SECONDS [RUNS]]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
seconds=${1:-30}
runs=${2:-3}
if ! command -v HandBrakeCLI >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends handbrake-cli >/dev/null 2>&1 ||
    echo "HandBrakeCLI is not installed and could not be: column c is left out"
fi
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release -j "$(nproc)" >/dev/null
bin="$top/build/linux-release/bin"

work=$(mktemp -d /tmp/kivra-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

make_clip() {  # SECONDS PATH
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=$1" \
    -f lavfi -i "sine=frequency=440:duration=$1:sample_rate=48000" -ac 2 \
    -c:v huffyuv -c:a pcm_s16le "$2"
}

# The express preset's encoder options, and the bitrate the program plans for
# 1280x720 at 25 frames per second from its base of 1500 kbit/s (cap 5000).
video_cmd=(--preset fast --deblock 1:0 --bframes 4 --b-adapt 1 --rc-lookahead 36 --ref 3 --level 4.1
           --vbv-bufsize 50000 --vbv-maxrate 62500 --log-level none --quiet)
bitrate=$(awk 'BEGIN { a = 1280*720/307200; b = 26/24; m = 0.92^(a-1)*a*1500; r = int(0.64^(b-1)*b*m);
                       print (r > 5000 ? 5000 : r) }')

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.3f\", $1 }"; }
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# a: the program on CLIPS, with its own CPU time sampled from /proc while it
# runs (fields 14 and 15 count the process itself, not the tools it waits
# for). The sampling loop uses shell builtins only: a loop that starts `cat`
# and `sleep` ten times a second took the processor from the tools and made
# the program look about 10 % slower than it is. The last half second of the
# program's CPU time may be missed; it spends that waiting. Sets a_time and
# a_cpu.
run_program() {
  local start pid ticks=0 stat
  [ -p "$work/tick" ] || mkfifo "$work/tick"
  exec 9<>"$work/tick"
  start=$(now)
  "$bin/kivra-encoder-cli" --preset express "$@" > "$work/cli.log" &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    if read -r stat < "/proc/$pid/stat" 2>/dev/null; then
      set -- ${stat##*) }
      ticks=$(( ${12} + ${13} ))
    fi
    read -t 0.5 -u 9 || true
  done
  wait "$pid"
  a_time=$(calc "$(now) - $start")
  exec 9<&-
  a_cpu=$(calc "$ticks / $(getconf CLK_TCK)")
  rm -f "$work"/*_express.mp4
}

# b: the same commands by hand, for each clip (with PRIO "idle", at the
# tools' priority). Sets b_time.
run_direct() {
  local start clip prio=()
  [ "$1" = idle ] && prio=(chrt --idle 0 nice -n 19)
  shift
  start=$(now)
  for clip in "$@"; do
    rm -rf "$work/b" && mkdir "$work/b"
    "${prio[@]}" "$bin/x264.exe" "${video_cmd[@]}" --bitrate "$bitrate" --fps 25/1 --stats "$work/b/src.stats" \
      --output "$work/b/v.mp4" "$clip" 2>/dev/null
    "${prio[@]}" "$bin/wav_extractor.exe" "$clip" "$work/b/a.wav"
    "${prio[@]}" "$bin/naac.exe" -q 0.5 -if "$work/b/a.wav" -of "$work/b/a.mp4"
    "${prio[@]}" "$bin/m4bx.exe" -add "$work/b/v.mp4" -add "$work/b/a.mp4" "$work/b/out.mp4"
    "${prio[@]}" "$bin/m4bx.exe" -itags 'tool=Kivra Encoder v1.0.2' "$work/b/out.mp4"
  done
  b_time=$(calc "$(now) - $start")
}

run_handbrake() {
  local start
  start=$(now)
  HandBrakeCLI -i "$1" -o "$work/c.mp4" -e x264 --encoder-preset fast -b "$bitrate" \
    --encopts "vbv-maxrate=62500:vbv-bufsize=50000" -E av_aac -B 128 >/dev/null 2>&1
  c_time=$(calc "$(now) - $start")
}

run_ffmpeg() {
  local start
  start=$(now)
  ffmpeg -v error -y -i "$1" -c:v libx264 -preset fast -b:v "${bitrate}k" -maxrate 62500k \
    -bufsize 50000k -c:a aac "$work/d.mp4"
  d_time=$(calc "$(now) - $start")
}

# One clip: a, b, c, d, RUNS times each (a and b alternating), medians.
compare_clip() {  # SECONDS CLIP
  local as="" bs="" is="" cs="" ds="" cpus="" i a b ib c d cpu
  for (( i = 0; i < runs; i++ )); do
    run_program "$2"; as+=" $a_time"; cpus+=" $a_cpu"
    run_direct normal "$2"; bs+=" $b_time"
    run_direct idle "$2"; is+=" $b_time"
  done
  for (( i = 0; i < runs; i++ )); do
    if command -v HandBrakeCLI >/dev/null; then run_handbrake "$2"; cs+=" $c_time"; fi
    run_ffmpeg "$2"; ds+=" $d_time"
  done
  a=$(echo "$as" | median); b=$(echo "$bs" | median); ib=$(echo "$is" | median)
  d=$(echo "$ds" | median); cpu=$(echo "$cpus" | median)
  printf 'clip: %s s of 1280x720 HuffYUV + PCM, preset express, %s kbit/s (medians of %s runs)\n' "$1" "$bitrate" "$runs"
  printf '  a  kivra-encoder-cli        %8.2f s   (its own CPU time %s s)\n' "$a" "$cpu"
  printf '  b  the tools run directly   %8.2f s\n' "$b"
  printf '  i  the same at idle priority %7.2f s   (a/i %s, a-i %s s)\n' "$ib" "$(calc "$a/$ib")" "$(calc "$a-$ib")"
  if [ -n "$cs" ]; then
    c=$(echo "$cs" | median)
    printf '  c  HandBrakeCLI             %8.2f s\n' "$c"
  fi
  printf '  d  ffmpeg with libx264      %8.2f s\n' "$d"
  if [ -n "$cs" ]; then
    printf 'a/b %s   a/c %s   a/d %s   a-b %s s\n' "$(calc "$a/$b")" "$(calc "$a/$c")" "$(calc "$a/$d")" "$(calc "$a-$b")"
  else
    printf 'a/b %s   a/d %s   a-b %s s\n' "$(calc "$a/$b")" "$(calc "$a/$d")" "$(calc "$a-$b")"
  fi
}

echo "making the clips..."
make_clip "$seconds" "$work/clip.avi"
make_clip 3 "$work/short.avi"
for n in 1 2 3 4; do cp "$work/short.avi" "$work/q$n.avi"; done

compare_clip "$seconds" "$work/clip.avi"
echo
# A run of the short clip varies by a tenth of its length from one run to the
# next on a shared machine: three times the runs, which cost little.
runs=$((runs * 3)) compare_clip 3 "$work/short.avi"
echo

queue=("$work/q1.avi" "$work/q2.avi" "$work/q3.avi" "$work/q4.avi")
as="" bs="" is="" cpus=""
for (( i = 0; i < runs; i++ )); do
  run_program "${queue[@]}"; as+=" $a_time"; cpus+=" $a_cpu"
  run_direct normal "${queue[@]}"; bs+=" $b_time"
  run_direct idle "${queue[@]}"; is+=" $b_time"
done
a=$(echo "$as" | median); b=$(echo "$bs" | median); ib=$(echo "$is" | median); cpu=$(echo "$cpus" | median)
printf 'queue: four 3 s clips, preset express (medians of %s runs)\n' "$runs"
printf '  a  kivra-encoder-cli        %8.2f s   (its own CPU time %s s)\n' "$a" "$cpu"
printf '  b  the tools run directly   %8.2f s\n' "$b"
printf '  i  the same at idle priority %7.2f s\n' "$ib"
printf 'a/b %s   fixed cost per task (a-b)/4 %s s   a/i %s   (a-i)/4 %s s\n' "$(calc "$a/$b")" \
  "$(calc "($a-$b)/4")" "$(calc "$a/$ib")" "$(calc "($a-$ib)/4")"

# The tool set against the x264 and ffmpeg programs doing the same steps, and
# the Windows tool set under Wine against the Linux one.
run_programs() {  # CLIP; sets e_time
  local start
  rm -rf "$work/e" && mkdir "$work/e"
  start=$(now)
  x264 "${video_cmd[@]}" --bitrate "$bitrate" --fps 25/1 --stats "$work/e/src.stats" --muxer mkv \
    --output "$work/e/v.mkv" "$1" 2>/dev/null
  ffmpeg -v error -y -i "file:$work/e/v.mkv" -map 0 -c copy -f mp4 "file:$work/e/v.mp4"
  "$bin/wav_extractor.exe" "$1" "$work/e/a.wav"
  ffmpeg -v error -y -i "file:$work/e/a.wav" -c:a aac -b:a 160000 -f mp4 "file:$work/e/a.mp4"
  ffmpeg -v error -y -i "file:$work/e/v.mp4" -i "file:$work/e/a.mp4" -map 0 -map 1 -c copy -f mp4 \
    "file:$work/e/out.mp4"
  e_time=$(calc "$(now) - $start")
}

winbin="$top/build/windows-x64"
wine_ready=0
if [ -x "$winbin/toolset/x264.exe" ] && [ -x "$winbin/bin/wav_extractor.exe" ]; then
  [ -d "$top/build/wine-prefix" ] || bash "$top/scripts/wine-prefix" >/dev/null
  export WINEPREFIX="$top/build/wine-prefix" WINEDEBUG=-all
  wineserver -p 60
  /usr/lib/wine/wine64 cmd /c exit >/dev/null 2>&1 || true  # the first start is slow
  wine_ready=1
fi
run_wine() {  # CLIP; sets w_time
  local start wine=/usr/lib/wine/wine64
  rm -rf "$work/w" && mkdir "$work/w"
  start=$(now)
  "$wine" "$winbin/toolset/x264.exe" "${video_cmd[@]}" --bitrate "$bitrate" --fps 25/1 \
    --stats "$work/w/src.stats" --output "$work/w/v.mp4" "$1" 2>/dev/null
  "$wine" "$winbin/bin/wav_extractor.exe" "$1" "$work/w/a.wav"
  "$wine" "$winbin/toolset/naac.exe" -q 0.5 -if "$work/w/a.wav" -of "$work/w/a.mp4"
  "$wine" "$winbin/toolset/m4bx.exe" -add "$work/w/v.mp4" -add "$work/w/a.mp4" "$work/w/out.mp4"
  "$wine" "$winbin/toolset/m4bx.exe" -itags 'tool=Kivra Encoder v1.0.2' "$work/w/out.mp4"
  w_time=$(calc "$(now) - $start")
}

echo
bs="" es="" ws=""
for (( i = 0; i < runs; i++ )); do
  run_direct normal "$work/clip.avi"; bs+=" $b_time"
  run_programs "$work/clip.avi"; es+=" $e_time"
  if [ "$wine_ready" = 1 ]; then run_wine "$work/clip.avi"; ws+=" $w_time"; fi
done
b=$(echo "$bs" | median); e=$(echo "$es" | median)
printf 'tool set: %s s clip, preset express (medians of %s runs)\n' "$seconds" "$runs"
printf '  b  the tool set             %8.2f s\n' "$b"
printf '  e  the x264 and ffmpeg programs %4.2f s   (b/e %s)\n' "$e" "$(calc "$b/$e")"
if [ -n "$ws" ]; then
  w=$(echo "$ws" | median)
  printf '  w  the Windows tool set, Wine %6.2f s   (w/b %s)\n' "$w" "$(calc "$w/$b")"
else
  echo "  w  left out: build windows-x64 first (cmake --build --preset windows-x64)"
fi
if [ "$wine_ready" = 1 ]; then wineserver -k 2>/dev/null || true; fi
