#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs a WAV extractor program on files that ffmpeg writes and compares its
# data with ffmpeg's own copy of the same stream, byte for byte.
#   compare_with_ffmpeg.sh EXTRACTOR [RUNNER]
# With a RUNNER (the Wine wrapper for a Windows build) paths are handed over
# as Z: drive paths.
set -euo pipefail
extractor=$1
runner=${2:-}
command -v ffmpeg >/dev/null || { echo "ffmpeg is not available"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

native() { if [ -n "$runner" ]; then echo "Z:${1//\//\\}"; else echo "$1"; fi; }

status=0
check() { # name, extractor stream argument ("" for none), ffmpeg stream, raw format, ffmpeg arguments...
  local name=$1 stream=$2 index=$3 format=$4
  shift 4
  ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=1 \
    -f lavfi -i sine=frequency=440:duration=1 -f lavfi -i sine=frequency=1000:duration=1 \
    "$@" "$work/source.avi"
  rm -f "$work/out.wav"
  local args=()
  [ -n "$stream" ] && args+=("$stream")
  args+=("$(native "$work/source.avi")" "$(native "$work/out.wav")")
  local code=0
  $runner "$extractor" "${args[@]}" || code=$?
  ffmpeg -v error -y -i "$work/source.avi" -map "0:a:$index" -c copy -f "$format" "$work/reference.raw"
  if [ "$code" -ne 0 ]; then
    echo "FAIL $name: exit code $code"; status=1
  elif ! tail -c +45 "$work/out.wav" | cmp -s - "$work/reference.raw"; then
    echo "FAIL $name: data differs from ffmpeg's"; status=1
  elif [ "$(stat -c %s "$work/reference.raw")" -eq 0 ]; then
    echo "FAIL $name: ffmpeg copied nothing"; status=1
  else
    echo "ok   $name"
  fi
}

check "uncompressed, PCM 16-bit" "" 0 s16le -map 0:v -map 1:a -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le
check "HuffYUV, float" "" 0 f32le -map 0:v -map 1:a -c:v huffyuv -c:a pcm_f32le
check "Ut Video, second stream" 1 1 u8 -map 0:v -map 1:a -map 2:a -c:v utvideo -c:a:0 pcm_s16le -c:a:1 pcm_u8
check "PCM 24-bit, stereo" "" 0 s24le -map 0:v -map 1:a -c:v huffyuv -c:a pcm_s24le -ac 2
check "64-bit float first stream passed over" "" 1 s24le -map 0:v -map 1:a -map 2:a -c:v utvideo \
  -c:a:0 pcm_f64le -c:a:1 pcm_s24le
exit $status
