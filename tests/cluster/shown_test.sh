#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# How kivra-encoder-slurm shows a path in its messages: bare when harmless,
# quoted when printable, escaped when it holds bytes that are not UTF-8, the
# byte order mark, a control of the writing direction or a control
# character, which must never reach the terminal raw.
#   shown_test.sh FRONT-END
set -uo pipefail
# shellcheck disable=SC1090
source <(sed -n '/^shown() {/,/^}/p;/^plain_text() {/,/^}/p' "$1")
export LANG=C.UTF-8
status=0
check() {  # NAME TEXT WANT
  local got
  got=$(shown "$2")
  if [ "$got" != "$3" ]; then
    echo "shown_test: $1: got [$got], want [$3]" >&2
    status=1
  fi
}
check "harmless" "clips/a-1.avi" "clips/a-1.avi"
check "space and UTF-8" "clip é.avi" "'clip é.avi'"
check "not UTF-8" "$(printf 'a\377b.avi')" "\$'a\\377b.avi'"
check "direction control" "$(printf 'r\342\200\256iva.avi')" "\$'r\\342\\200\\256iva.avi'"
check "byte order mark" "$(printf '\357\273\277bom.avi')" "\$'\\357\\273\\277bom.avi'"
check "newline" "$(printf 'a\nb.avi')" "\$'a\\nb.avi'"
check "quote" "it's.avi" "it\\'s.avi"
[ "$status" = 0 ] && echo "shown_test: every case shown as it should be"
exit "$status"
