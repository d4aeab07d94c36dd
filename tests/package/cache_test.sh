#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The machine-wide cache of third-party builds (scripts/cache-lib.sh): an
# entry is built once and then reused; one that was damaged after it was
# sealed, or left half-built by a killed build, is built again and never
# used; two clones asking at once build it once.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=scripts/cache-lib.sh
. "$top/scripts/cache-lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KE_CACHE_DIR="$work/cache"
fail() { echo "cache_test: $*" >&2; exit 1; }

# A builder that counts its runs and writes a library and a header.
builds="$work/builds"
: > "$builds"
build_piece() {  # FOLDER
  echo run >> "$builds"
  mkdir -p "$1/lib" "$1/include"
  head -c 100000 /dev/zero > "$1/lib/libpiece.a"
  echo "int piece;" > "$1/include/piece.h"
  ln -s libpiece.a "$1/lib/libpiece.so"
}
runs() { wc -l < "$builds"; }
key=$(ke_cache_key "piece 1.0" "script abc" "gcc 12")

# Built once, then reused.
entry=$(ke_cache_ensure piece "$key" build_piece)
[ "$(runs)" = 1 ] && [ -f "$entry/lib/libpiece.a" ] || fail "the first ensure did not build the piece"
again=$(ke_cache_ensure piece "$key" build_piece)
[ "$again" = "$entry" ] && [ "$(runs)" = 1 ] || fail "a sound entry was built again"

# A different key is another entry, built once.
other=$(ke_cache_ensure piece "$(ke_cache_key "piece 1.1" "script abc" "gcc 12")" build_piece)
[ "$other" != "$entry" ] && [ "$(runs)" = 2 ] || fail "a changed key did not give a new entry"

# Damage after sealing: each is found and the entry is built again.
damage_cases=(
  "truncated file:truncate -s 1000 \"\$entry/lib/libpiece.a\""
  "lost file:rm \"\$entry/include/piece.h\""
  "lost link:rm \"\$entry/lib/libpiece.so\""
  "stray file:touch \"\$entry/lib/stray.o\""
  "no seal:rm \"\$entry/.complete\""
  "empty seal:: > \"\$entry/.complete\""
)
for case in "${damage_cases[@]}"; do
  name=${case%%:*}
  before=$(runs)
  eval "${case#*:}"
  ke_cache_valid "$entry" && fail "$name: the damaged entry passes for sound"
  entry=$(ke_cache_ensure piece "$key" build_piece 2>/dev/null)
  [ "$(runs)" = $((before + 1)) ] || fail "$name: the damaged entry was used, not built again"
  ke_cache_valid "$entry" && [ "$(stat -c %s "$entry/lib/libpiece.a")" = 100000 ] ||
    fail "$name: the rebuilt entry is not sound"
done

# A build killed half-way leaves only its hidden folder, which is never used
# and is replaced by the next build.
key2=$(ke_cache_key "slow piece")
# In a session of its own, so that the whole build is killed at once.
setsid bash -c '
  . "$1/scripts/cache-lib.sh"
  slow_piece() { mkdir -p "$2/lib"; head -c 50000 /dev/zero > "$2/lib/libpiece.a"; touch "$1"; sleep 30; }
  ke_cache_ensure slow "$3" slow_piece "$2"' slow "$top" "$work/started" "$key2" >/dev/null 2>&1 &
killer=$!
for _ in $(seq 100); do [ -e "$work/started" ] && break; sleep 0.1; done
[ -e "$work/started" ] || fail "the slow build never started"
kill -9 -- "-$killer"
wait "$killer" 2>/dev/null || true
[ ! -e "$KE_CACHE_DIR/slow/$key2" ] || fail "a killed build left an entry under its key"
entry=$(ke_cache_ensure slow "$key2" build_piece)
ke_cache_valid "$entry" && [ "$(stat -c %s "$entry/lib/libpiece.a")" = 100000 ] ||
  fail "the entry after a killed build is not the new build's"

# Two clones at once: one builds, the other waits and uses its result.
: > "$builds"
key3=$(ke_cache_key "shared piece")
slow_counted() { echo run >> "$builds"; sleep 1; build_piece "$1"; }
ke_cache_ensure shared "$key3" slow_counted > "$work/a" &
ke_cache_ensure shared "$key3" slow_counted > "$work/b" &
wait
[ "$(grep -c run "$builds")" = 2 ] || fail "two clones at once built the piece $(( $(runs) / 2 )) times"
[ "$(cat "$work/a")" = "$(cat "$work/b")" ] || fail "two clones at once got different entries"
echo "cache_test: built once, reused, damaged entries and killed builds rebuilt, one build for two clones"
