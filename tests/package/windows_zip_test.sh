#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Windows zip as a user downloads it: unpacked into a folder of its own
# and run in a fresh 32-bit Wine prefix (a copy of the template scripts/i386-env
# keeps in the machine-wide cache), it holds what its read-me says with the right sums, its window
# encodes the clip on its command line (tests/app/real_window_wine.sh) and its
# CLI encodes a clip.
#   windows_zip_test.sh ZIP
set -euo pipefail
zip=$(realpath "$1")
top=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "windows_zip_test: $*" >&2; exit 1; }
# The template the tests' own prefix was copied from (scripts/i386-env).
template=$(cat "${KE_WINEPREFIX_X86:-$top/build/wine-prefix-x86}/.kivra-template" 2>/dev/null || true)
[ -n "$template" ] && [ -e "$template/.kivra-ready" ] ||
  fail "no 32-bit Wine prefix template (scripts/i386-env makes it)"

work=$(mktemp -d /tmp/ke-zip-XXXXXX)
export KE_WINEPREFIX_X86="$work/prefix"
runner="$top/scripts/i386-wine-run"
cleanup() {
  "$runner" --wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
start=$SECONDS

unzip -q "$zip" -d "$work/unpacked"
folder=$(find "$work/unpacked" -mindepth 1 -maxdepth 1 -type d)
[ "$(echo "$folder" | wc -l)" = 1 ] || fail "the zip does not hold one folder at its top"
for name in "Kivra Encoder.exe" kivra-encoder-cli.exe README.txt COPYING.txt THIRD-PARTY.txt SHA256SUMS.txt; do
  [ -f "$folder/$name" ] || fail "the zip holds no $name"
done
extra=$(find "$folder" -mindepth 1 | grep -v -x -F -e "$folder/Kivra Encoder.exe" -e "$folder/kivra-encoder-cli.exe" \
          -e "$folder/README.txt" -e "$folder/COPYING.txt" -e "$folder/THIRD-PARTY.txt" -e "$folder/SHA256SUMS.txt" || true)
[ -z "$extra" ] || fail "the zip holds more than it should: $extra"
(cd "$folder" && tr -d '\r' < SHA256SUMS.txt | sha256sum --quiet -c -) || fail "SHA256SUMS.txt does not match the files"
[ "$(tr -d '\r' < "$folder/SHA256SUMS.txt" | wc -l)" = 5 ] || fail "SHA256SUMS.txt does not name the five other files"
file "$folder/Kivra Encoder.exe" | grep -q 'PE32 executable (GUI) Intel 80386' || fail "Kivra Encoder.exe is not a 32-bit window program"
file "$folder/kivra-encoder-cli.exe" | grep -q 'PE32 executable (console) Intel 80386' || fail "kivra-encoder-cli.exe is not a 32-bit console program"

cp -a "$template/." "$KE_WINEPREFIX_X86/"
rm -f "$KE_WINEPREFIX_X86/.complete"
"$runner" --wineserver -p 600

# The CLI: a clip in a folder of the user's, encoded with the built-in presets.
mkdir -p "$work/clips"
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=160x120:rate=10" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000" -frames:v 5 -t 0.5 \
  -c:v huffyuv -c:a pcm_s16le "$work/clips/download test.avi"
(cd "$work/clips" && "$runner" "$folder/kivra-encoder-cli.exe" --preset express "download test.avi") \
  > "$work/cli.log" 2>&1 || { cat "$work/cli.log" >&2; fail "the zip's kivra-encoder-cli.exe did not encode the clip"; }
streams=$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$work/clips/download test_express.mp4" |
          sort | tr '\n' ' ')
[ "$streams" = "aac h264 " ] || fail "the CLI's result holds '$streams', not H.264 and AAC"
echo "windows_zip_test: the zip's CLI encoded a clip ($((SECONDS - start)) s so far)"

# The window, started with a clip on its command line.
bash "$top/tests/app/real_window_wine.sh" "$folder/Kivra Encoder.exe" "$runner"
echo "windows_zip_test: the zip's programs encoded in a fresh prefix in $((SECONDS - start)) s"
