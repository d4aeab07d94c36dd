#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The window program as a user starts it, under Wine, with the tools it
# carries: the clip on its command line is encoded with the presets the
# built-in configuration ticks (preview and standart); a second start while
# it runs ends by itself with exit code 0 and its clip is not taken; the
# window then closes with exit code 0. ffprobe checks both results.
#   real_window_wine.sh "PATH/Kivra Encoder.exe" RUNNER
# RUNNER starts a Windows program under Wine (scripts/wine-run or
# scripts/i386-wine-run).
set -euo pipefail
program=$1
runner=$2
name=$(basename "$program")
work=$(mktemp -d /tmp/ke-wine-window-XXXXXX)
first=
# The program's Windows process id, from Wine's debugger: under the emulation
# taskkill does not find a program by its name (it learns the names by
# reading the other processes' memory); by its id it does.
windows_pid() {
  local hex
  hex=$("$runner" winedbg --command "info process" 2>/dev/null | tr -d '\r' |
        sed -n "s/^[ =]*\([0-9a-f]\{8\}\) .*'$name'\$/\1/p" | head -n 1)
  [ -n "$hex" ] && echo $(( 16#$hex ))
}
cleanup() {
  if [ -n "$first" ] && kill -0 "$first" 2>/dev/null; then
    local pid
    pid=$(windows_pid) && "$runner" taskkill /f /pid "$pid" >/dev/null 2>&1
    wait_for 30 '! kill -0 "$first" 2>/dev/null' && wait "$first" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "real_window_wine: $*" >&2; exit 1; }

# waits up to SECONDS for the shell condition COMMAND
wait_for() {
  local limit=$1 end
  shift
  end=$(( $(date +%s) + limit ))
  until eval "$*"; do
    [ "$(date +%s)" -lt "$end" ] || return 1
    sleep 0.5
  done
}

# Small and short: the window runs two presets, each with real x264.
for clip in "clip ü" second; do
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=160x120:rate=10" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000" -frames:v 5 -t 0.5 \
    -c:v huffyuv -c:a pcm_s16le "$work/$clip.avi"
done

cd "$work"
# A relative path, taken in the folder the program starts in.
"$runner" "$program" "clip ü.avi" > first.log 2>&1 &
first=$!
# shellcheck disable=SC2034 # read by the conditions wait_for evaluates
workspace="$work/TEMP Kivra Encoder"
wait_for 120 '[ -e "$workspace" ] || [ -e "clip ü_preview.mp4" ]' ||
  { cat first.log; fail "the first start began no encoding within 120 s"; }

code=0
timeout 120 "$runner" "$program" "$work/second.avi" > second.log 2>&1 || code=$?
[ "$code" = 0 ] || { cat second.log; fail "the second start ended with $code, not 0"; }

# Both tasks done and the workspace gone: the queue has run dry (a clip of the
# second start's would have kept it busy).
wait_for 600 '[ -e "clip ü_standart.mp4" ] && [ -e "clip ü_preview.mp4" ] && [ ! -e "$workspace" ]' ||
  { ls -la "$work"; cat first.log; fail "the clip was not encoded within 600 s"; }
if compgen -G "second_*" >/dev/null; then
  ls -la "$work"
  fail "the second start's clip was taken"
fi

# Closing the window (a WM_CLOSE, as the close button sends) ends it with 0.
pid=$(windows_pid) || fail "Wine's debugger does not list $name"
"$runner" taskkill /pid "$pid" >/dev/null
code=0
wait_for 60 '! kill -0 "$first" 2>/dev/null' || fail "the window did not close"
wait "$first" || code=$?
first=
[ "$code" = 0 ] || { cat first.log; fail "the window ended with $code, not 0"; }

expected=$(printf '%s\n' codec_name=h264 profile=High codec_name=aac profile=LC | sort)
for preset in preview standart; do
  got=$(ffprobe -v error -show_entries stream=codec_name,profile:format_tags=encoder \
          -of default=nw=1 "file:$work/clip ü_$preset.mp4" | sort)
  [ "$(grep -v '^TAG:' <<< "$got")" = "$expected" ] || fail "clip ü_$preset.mp4 holds
$got"
  grep -q '^TAG:encoder=Kivra Encoder' <<< "$got" || fail "clip ü_$preset.mp4 carries no tool tag"
done
echo "real_window_wine: both presets encoded, the second start ended with 0, the window closed with 0"
