#!/usr/bin/env bash
# End-to-end encoding cost, measured side by side in one run on one clip
# (30 s of 720p HuffYUV with PCM sound), preset "express":
#   a  kivra-encoder-cli
#   b  the same tool commands run directly one after another: the floor that
#      any orchestration can reach
#   c  HandBrakeCLI, x264 preset fast, the same bitrate and cap, AAC
#   d  one ffmpeg command, libx264 preset fast, the same bitrate and cap, AAC
#   e  the steps of b done by the x264 and ffmpeg programs (x264 writes
#      Matroska, ffmpeg copies it into MP4, encodes the AAC and joins)
#   w  the steps of b with the Windows x86-64 tool set under Wine (when
#      build/windows-x64 has been built)
# Prints wall times, the ratios a/b, a/c, a/d, b/e, w/b and the CPU time of
# the program itself (its tools excluded).
#   bash bench/encode/compare.sh [SECONDS]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"
seconds=${1:-30}
command -v HandBrakeCLI >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends handbrake-cli >/dev/null
cmake --preset linux-release >/dev/null
cmake --build --preset linux-release -j "$(nproc)" >/dev/null
bin="$top/build/linux-release/bin"

work=$(mktemp -d /tmp/kivra-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
clip="$work/clip.avi"
echo "making a ${seconds} s 720p HuffYUV clip with PCM sound..."
ffmpeg -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=$seconds" \
  -f lavfi -i "sine=frequency=440:duration=$seconds:sample_rate=48000" -ac 2 \
  -c:v huffyuv -c:a pcm_s16le "$clip"

# The express preset's encoder options, and the bitrate the program plans for
# 1280x720 at 25 frames per second from its base of 1500 kbit/s (cap 5000).
video_cmd=(--preset fast --deblock 1:0 --bframes 4 --b-adapt 1 --rc-lookahead 36 --ref 3 --level 4.1
           --vbv-bufsize 50000 --vbv-maxrate 62500 --log-level none --quiet)
bitrate=$(awk 'BEGIN { a = 1280*720/307200; b = 26/24; m = 0.92^(a-1)*a*1500; r = int(0.64^(b-1)*b*m);
                       print (r > 5000 ? 5000 : r) }')

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.3f\", $1 }"; }

# a: the program, with its own CPU time sampled from /proc while it runs
# (fields 14 and 15 count the process itself, not the tools it waits for).
start=$(now)
"$bin/kivra-encoder-cli" --preset express "$clip" > "$work/cli.log" &
pid=$!
ticks=0
while kill -0 "$pid" 2>/dev/null; do
  if stat=$(cat "/proc/$pid/stat" 2>/dev/null); then
    set -- ${stat##*) }
    ticks=$(( ${12} + ${13} ))
  fi
  sleep 0.1
done
wait "$pid"
a=$(calc "$(now) - $start")
cpu=$(calc "$ticks / $(getconf CLK_TCK)")
rm -f "$work/clip_express.mp4"

# b: the same commands by hand.
mkdir "$work/b"
start=$(now)
"$bin/x264.exe" "${video_cmd[@]}" --bitrate "$bitrate" --fps 25/1 --stats "$work/b/src.stats" \
  --output "$work/b/v.mp4" "$clip" 2>/dev/null
"$bin/wav_extractor.exe" "$clip" "$work/b/a.wav"
"$bin/naac.exe" -q 0.5 -if "$work/b/a.wav" -of "$work/b/a.mp4"
"$bin/m4bx.exe" -add "$work/b/v.mp4" -add "$work/b/a.mp4" "$work/b/out.mp4"
"$bin/m4bx.exe" -itags 'tool=Kivra Encoder v1.0.2' "$work/b/out.mp4"
b=$(calc "$(now) - $start")

# c: HandBrakeCLI.
start=$(now)
HandBrakeCLI -i "$clip" -o "$work/c.mp4" -e x264 --encoder-preset fast -b "$bitrate" \
  --encopts "vbv-maxrate=62500:vbv-bufsize=50000" -E av_aac -B 128 >/dev/null 2>&1
c=$(calc "$(now) - $start")

# d: one ffmpeg command.
start=$(now)
ffmpeg -v error -y -i "$clip" -c:v libx264 -preset fast -b:v "${bitrate}k" -maxrate 62500k \
  -bufsize 50000k -c:a aac "$work/d.mp4"
d=$(calc "$(now) - $start")

# e: the same steps by the x264 and ffmpeg programs.
mkdir "$work/e"
start=$(now)
x264 "${video_cmd[@]}" --bitrate "$bitrate" --fps 25/1 --stats "$work/e/src.stats" --muxer mkv \
  --output "$work/e/v.mkv" "$clip" 2>/dev/null
ffmpeg -v error -y -i "$work/e/v.mkv" -map 0 -c copy -f mp4 "$work/e/v.mp4"
"$bin/wav_extractor.exe" "$clip" "$work/e/a.wav"
ffmpeg -v error -y -i "$work/e/a.wav" -c:a aac -b:a 160000 -f mp4 "$work/e/a.mp4"
ffmpeg -v error -y -i "$work/e/v.mp4" -i "$work/e/a.mp4" -map 0 -map 1 -c copy -f mp4 "$work/e/out.mp4"
e=$(calc "$(now) - $start")

# w: the Windows tool set under Wine, in the project's test prefix.
w=""
winbin="$top/build/windows-x64"
if [ -x "$winbin/toolset/x264.exe" ] && [ -d "$top/build/wine-prefix" ]; then
  export WINEPREFIX="$top/build/wine-prefix" WINEDEBUG=-all
  wine=/usr/lib/wine/wine64
  wineserver -p 30
  "$wine" cmd /c exit 2>/dev/null || true  # warm up: the first start is slow
  mkdir "$work/w"
  start=$(now)
  "$wine" "$winbin/toolset/x264.exe" "${video_cmd[@]}" --bitrate "$bitrate" --fps 25/1 \
    --stats "$work/w/src.stats" --output "$work/w/v.mp4" "$clip" 2>/dev/null
  "$wine" "$winbin/bin/wav_extractor.exe" "$clip" "$work/w/a.wav"
  "$wine" "$winbin/toolset/naac.exe" -q 0.5 -if "$work/w/a.wav" -of "$work/w/a.mp4"
  "$wine" "$winbin/toolset/m4bx.exe" -add "$work/w/v.mp4" -add "$work/w/a.mp4" "$work/w/out.mp4"
  "$wine" "$winbin/toolset/m4bx.exe" -itags 'tool=Kivra Encoder v1.0.2' "$work/w/out.mp4"
  w=$(calc "$(now) - $start")
fi

printf 'clip: %s s of 1280x720 HuffYUV + PCM, preset express, %s kbit/s\n' "$seconds" "$bitrate"
printf '  a  kivra-encoder-cli        %8.2f s   (its own CPU time %s s)\n' "$a" "$cpu"
printf '  b  the tools run directly   %8.2f s\n' "$b"
printf '  c  HandBrakeCLI             %8.2f s\n' "$c"
printf '  d  ffmpeg with libx264      %8.2f s\n' "$d"
printf '  e  the x264 and ffmpeg programs %8.2f s\n' "$e"
[ -n "$w" ] && printf '  w  the Windows tool set, Wine   %8.2f s\n' "$w"
printf 'a/b %s   a/c %s   a/d %s   b/e %s' "$(calc "$a/$b")" "$(calc "$a/$c")" "$(calc "$a/$d")" "$(calc "$b/$e")"
[ -n "$w" ] && printf '   w/b %s' "$(calc "$w/$b")"
printf '\n'
