#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian package as a user installs it: `apt-get install ./the.deb` into a
# copy of a clean Debian 12 (scripts/debian-chroot), where apt fetches what
# dpkg-shlibdeps said the programs need. Then kivra-encoder-cli encodes a
# clip, kivra-encoder --help runs, man shows each page, the completions load,
# and a purge leaves none of the package's files behind.
#   deb_install_test.sh PACKAGE.deb
# Exit code 77 (skipped, with the reason) where the machine allows no chroot.
set -euo pipefail
deb=$(realpath "$1")
top=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=scripts/cache-lib.sh
. "$top/scripts/cache-lib.sh"
deps=$(realpath -m "${KE_DEPS_DIR:-$top/.deps}")
skip() { echo "deb_install_test: skipped: $*"; exit 77; }
fail() { echo "deb_install_test: $*" >&2; exit 1; }

[ "$(id -u)" = 0 ] || skip "needs root for a chroot"
[ -e "$deps/debian-chroot/usr/bin/apt-get" ] ||
  skip "no clean Debian chroot in $deps/debian-chroot (scripts/debian-chroot makes it; it said why it could not)"
unshare --mount --propagation private true 2>/dev/null || skip "no mount namespace allowed here"

work=$(mktemp -d /tmp/ke-deb-XXXXXX)
trap 'rm -rf "$work"' EXIT
root="$work/root"
start=$SECONDS
cp -a "$(readlink -f "$deps/debian-chroot")/." "$root/"
rm -f "$root/.complete"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
mkdir -p "$root/tmp/clips"
ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=320x240:rate=25" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 2 \
  -c:v huffyuv -c:a pcm_s16le "$root/tmp/clips/holiday clip.avi"

# apt's downloads and lists are kept between runs, beside the cached chroot.
apt_cache="$(ke_cache_root)/debian-chroot-apt"
mkdir -p "$apt_cache/archives/partial" "$apt_cache/lists/partial"
exec {lock}>"$apt_cache/.lock"
flock "$lock"

in_root() {  # SCRIPT: runs a bash script inside the chroot
  unshare --mount --propagation private -- bash -c '
    root=$1 cache=$2; shift 2
    mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" &&
      mount --bind "$cache/archives" "$root/var/cache/apt/archives" &&
      mount --bind "$cache/lists" "$root/var/lib/apt/lists" || exit 125
    exec chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
      DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 TERM=dumb bash -euo pipefail -c "$1"' \
    in_root "$root" "$apt_cache" "$@"
}

name=$(basename "$deb")
in_root "apt-get update -qq && apt-get install -y -q --no-install-recommends ./tmp/$name" \
  > "$work/install.log" 2>&1 || { tail -n 30 "$work/install.log" >&2; fail "apt-get install ./$name failed"; }
echo "deb_install_test: installed with apt-get in $((SECONDS - start)) s"

in_root 'dpkg -L kivra-encoder' > "$work/files"
for path in /usr/bin/kivra-encoder /usr/bin/kivra-encoder-cli /usr/bin/kivra-encoder-slurm \
            /usr/libexec/kivra-encoder/x264.exe /usr/libexec/kivra-encoder/wav_extractor.exe \
            /usr/share/applications/kivra-encoder.desktop \
            /usr/share/icons/hicolor/48x48/apps/kivra-encoder.png /usr/share/kivra-encoder/done.wav \
            /usr/share/man/man1/kivra-encoder-cli.1.gz /usr/share/man/man1/kivra-encoder.1.gz \
            /usr/share/man/man1/kivra-encoder-slurm.1.gz \
            /usr/share/bash-completion/completions/kivra-encoder-cli \
            /usr/share/doc/kivra-encoder/copyright; do
  grep -qx "$path" "$work/files" || fail "the package does not hold $path"
done

# The programs, as a user of that system runs them.
in_root 'cd /tmp/clips && kivra-encoder-cli --preset express "holiday clip.avi"' > "$work/encode.log" 2>&1 ||
  { cat "$work/encode.log" >&2; fail "kivra-encoder-cli did not encode the clip"; }
result="$root/tmp/clips/holiday clip_express.mp4"
[ -s "$result" ] || fail "no result beside the clip"
streams=$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$result" | sort | tr '\n' ' ')
[ "$streams" = "aac h264 " ] || fail "the result holds '$streams', not H.264 and AAC"
[ ! -e "$root/tmp/clips/TEMP Kivra Encoder" ] || fail "the working folder was left behind"

in_root 'kivra-encoder --help' > "$work/help" 2>&1 || { cat "$work/help" >&2; fail "kivra-encoder --help failed"; }
grep -q '^Usage: kivra-encoder ' "$work/help" || fail "kivra-encoder --help printed no usage"
version=$(in_root 'kivra-encoder-cli --version')
[[ $version == "kivra-encoder-cli "* ]] || fail "kivra-encoder-cli --version printed '$version'"

for page in kivra-encoder-cli kivra-encoder kivra-encoder-slurm; do
  in_root "MANPAGER=cat man $page" > "$work/man" 2>&1 || { cat "$work/man" >&2; fail "man $page failed"; }
  grep -q "^NAME" "$work/man" && grep -q "$page" "$work/man" || fail "man $page shows no page"
done
in_root 'for f in /usr/share/bash-completion/completions/kivra-encoder-*; do bash -n "$f"; done' ||
  fail "a completion file does not parse"

# Removed cleanly: not a file of the package stays.
in_root 'apt-get purge -y -q kivra-encoder' > "$work/purge.log" 2>&1 ||
  { cat "$work/purge.log" >&2; fail "apt-get purge failed"; }
left=0
while IFS= read -r path; do
  [ -n "$path" ] && [ ! -d "$root$path" ] || continue
  if [ -e "$root$path" ] || [ -L "$root$path" ]; then
    echo "left after purge: $path" >&2
    left=1
  fi
done < "$work/files"
[ "$left" = 0 ] || fail "the purge left files behind"
[ ! -e "$root/usr/libexec/kivra-encoder" ] || fail "the purge left /usr/libexec/kivra-encoder"
echo "deb_install_test: installed, encoded, documented and purged in $((SECONDS - start)) s"
