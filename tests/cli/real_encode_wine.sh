#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Windows console program under Wine encodes a real clip (HuffYUV video,
# PCM sound, made by ffmpeg) with each built-in preset, using only the tools
# it carries; ffprobe then checks every result: H.264 (High 10 for deluxe),
# AAC, the planned picture size and the tool tag.
#   real_encode_wine.sh PATH/kivra-encoder-cli.exe [RUNNER]
# RUNNER starts a Windows program (default: scripts/wine-run, the 64-bit
# Wine; the 32-bit build passes scripts/i386-wine-run).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cli=$1
runner=${2:-$top/scripts/wine-run}
work=$(mktemp -d /tmp/ke-wine-encode-XXXXXX)
trap 'rm -rf "$work"' EXIT

# Small and short: "preview" and "standart" encode with preset placebo in
# three and two passes. 800x600 is above preview's 480x360 and within
# standart's 1280x720, so one is scaled and the other is not. The sound is
# 24-bit PCM, as many capture cards record it.
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=800x600:rate=10" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000" -frames:v 6 -t 0.6 \
  -c:v huffyuv -c:a pcm_s24le "$work/clip ü.avi"

"$runner" "$cli" --preset preview --preset standart --preset deluxe --preset express \
  "$work/clip ü.avi"

fail=0
check() {  # FILE EXPECTED-LINES
  local got
  got=$(ffprobe -v error -show_entries stream=codec_name,profile,width,height:format_tags=encoder \
          -of default=nw=1 "file:$1" | sort)
  if [ "$got" != "$(printf '%s\n' "$2" | sort)" ]; then
    printf 'real_encode_wine: %s\n--- got\n%s\n--- expected\n%s\n' "$1" "$got" "$2" >&2
    fail=1
  fi
}
tag=$(ffprobe -v error -show_entries format_tags=encoder -of default=nw=1:nk=1 "file:$work/clip ü_express.mp4")
case "$tag" in Kivra\ Encoder*) ;; *) echo "real_encode_wine: no tool tag (\"$tag\")" >&2; fail=1;; esac
# preset, its video profile, the picture size it plans for 800x600
while read -r preset profile width height; do
  check "$work/clip ü_$preset.mp4" "codec_name=h264
profile=${profile//_/ }
width=$width
height=$height
codec_name=aac
profile=LC
TAG:encoder=$tag"
done <<'TABLE'
preview High 480 360
standart High 800 600
deluxe High_10 800 600
express High 800 600
TABLE
ls "$work"
[ "$fail" = 0 ] && echo "real_encode_wine: every result is sound"
exit "$fail"
