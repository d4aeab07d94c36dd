#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A program's manual page lists the options its --help lists, no more and no
# fewer, so that the two cannot drift apart.
#   man_options_test.sh PROGRAM PAGE-SOURCE (scdoc)
set -euo pipefail
program=$1
page=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --help: the lines that define options start with two spaces and a dash;
# "--name VALUE" and "--name, -x" give their names.
"$program" --help > "$work/help" || { echo "$program --help failed" >&2; exit 1; }
sed -n 's/^  \(-[^ ]*\)\(, \(-[^ ]*\)\)\{0,1\}.*/\1 \3/p' "$work/help" |
  tr ' ' '\n' | sed '/^$/d' | LC_ALL=C sort -u > "$work/from-help"

# The page: in its OPTIONS section, each entry's first line is the option
# in bold, "*--name* _VALUE_" or "*--name*, *-x*".
awk '/^# OPTIONS/ { on = 1; next } /^# / { on = 0 } on' "$page" |
  grep -o '^\*-[^*]*\*\(, \*-[^*]*\*\)\{0,1\}' | tr -d '*' | tr ',' '\n' | tr -d ' ' |
  LC_ALL=C sort -u > "$work/from-page"

[ -s "$work/from-help" ] || { echo "no option found in $program --help" >&2; exit 1; }
if ! diff -u --label "$(basename "$program") --help" --label "$(basename "$page")" \
     "$work/from-help" "$work/from-page"; then
  echo "the manual page and --help list different options (lines above)" >&2
  exit 1
fi
echo "$(basename "$program"): $(wc -l < "$work/from-help") options, the same in --help and the page"
