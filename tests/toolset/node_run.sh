#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The program and its tool set on a machine that has none of the media
# libraries (no FFmpeg, no x264): a root folder holding only the build's
# programs, the C and C++ runtimes they ask for (and a sanitizer build's
# runtime) and a clip. The command-line program, run there by chroot,
# encodes the clip with every built-in preset; ffprobe checks the results
# from outside. Before that, every tool must ask for no shared library but
# the C library's.
#   node_run.sh BIN-FOLDER
# Needs root (chroot and mounts, in a mount namespace of its own); exits 77
# (skipped) without it.
set -euo pipefail
bin=$(realpath "$1")
if [ "$(id -u)" != 0 ]; then
  echo "node_run: needs root for chroot: skipped"
  exit 77
fi
tools=(x264.exe x264_10.exe naac.exe m4bx.exe makeAVIS.exe)
programs=(kivra-encoder-cli wav_extractor.exe)
work=$(mktemp -d /tmp/ke-node-run-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail=0

# What each tool asks the loader for: the C library's own files, and the
# sanitizer runtime of a sanitizer build.
for tool in "${tools[@]}"; do
  while read -r lib; do
    case "$lib" in
      libc.so.*|libm.so.*|libpthread.so.*|libdl.so.*|librt.so.*|ld-linux-x86-64.so.*) ;;
      libasan.so.*|libubsan.so.*) ;;
      *) echo "node_run: $tool needs $lib" >&2; fail=1 ;;
    esac
  done < <(readelf -d "$bin/$tool" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
done

# The root: every file of BIN-FOLDER's programs, and what the front-end and
# the WAV extractor load (they link no media library: checked), with their
# own dependencies. Nothing the tools would load beyond that is there.
root="$work/root"
mkdir -p "$root/bin" "$root/proc" "$root/dev" "$root/work"
cp "${programs[@]/#/$bin/}" "${tools[@]/#/$bin/}" "$bin/js32.dll" "$root/bin/"
for program in "${programs[@]}"; do
  for lib in $(ldd "$bin/$program" | grep -o '/[^ ]*'); do
    case "$(basename "$lib")" in
      libav*|libsw*|libx264*|libpostproc*)
        echo "node_run: $program loads $lib" >&2; fail=1; continue ;;
    esac
    mkdir -p "$root$(dirname "$lib")"
    cp -L "$lib" "$root$lib"
  done
done
# The loader is found under its usual path as well as the one ldd printed.
mkdir -p "$root/lib64"
[ -e "$root/lib64/ld-linux-x86-64.so.2" ] || cp -L /lib64/ld-linux-x86-64.so.2 "$root/lib64/"
touch "$root/dev/null"

# Small and short, 24-bit sound; 800x600 is scaled by preview, kept by the
# others; deluxe runs the 10-bit encoder.
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=800x600:rate=10" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000" -frames:v 6 -t 0.6 \
  -c:v huffyuv -c:a pcm_s24le "$root/work/clip.avi"

unshare --mount --propagation private -- bash -c '
  mount -t proc proc "$1/proc" && mount --bind /dev/null "$1/dev/null" &&
  exec chroot "$1" /bin/kivra-encoder-cli --preset preview --preset standart --preset deluxe \
    --preset express /work/clip.avi' node_run "$root" </dev/null || fail=1

# preset, video profile, width, height
while read -r preset profile width height; do
  result="$root/work/clip_$preset.mp4"
  want=$(printf 'codec_name=h264\nprofile=%s\nwidth=%s\nheight=%s\ncodec_name=aac\nprofile=LC\n' \
           "${profile//_/ }" "$width" "$height")
  got=$(ffprobe -v error -show_entries stream=codec_name,profile,width,height -of default=nw=1 \
          "file:$result" 2>&1 || true)
  if [ "$got" != "$want" ]; then
    printf 'node_run: %s\n--- got\n%s\n--- expected\n%s\n' "$result" "$got" "$want" >&2
    fail=1
  fi
done <<'TABLE'
preview High 480 360
standart High 800 600
deluxe High_10 800 600
express High 800 600
TABLE
[ "$fail" = 0 ] && echo "node_run: every preset encoded without the media libraries"
exit "$fail"
