#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The bash completions, as bash-completion runs them: options come from the
# program's --help, preset names from --list-presets, clips and folders from
# the disk.
#   completion_test.sh BIN-FOLDER
set -uo pipefail
bin=$(realpath "$1")
top=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "completion_test: $*" >&2; exit 1; }
[ -f /usr/share/bash-completion/bash_completion ] ||
  { echo "completion_test: skipped: bash-completion is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/clips/folder"
touch "$work/clips/a.avi" "$work/clips/b.AVS" "$work/clips/notes.txt"
cd "$work/clips" || exit 1

# shellcheck disable=SC1091
. /usr/share/bash-completion/bash_completion
PATH="$bin:$PATH"

# complete PROGRAM-FUNCTION WORD... : the candidates for the last word.
complete_words() {
  local function=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

# shellcheck disable=SC1091
. "$top/packaging/completions/kivra-encoder-cli"
# shellcheck disable=SC1091
. "$top/packaging/completions/kivra-encoder-slurm"

# name | function | words | what the candidates must be
cases=(
  "cli options|_kivra_encoder_cli|kivra-encoder-cli --li|--list-presets --list-tasks"
  "cli preset names|_kivra_encoder_cli|kivra-encoder-cli --preset ex|express"
  "cli clips and folders|_kivra_encoder_cli|kivra-encoder-cli |a.avi b.AVS folder"
  "cli after --|_kivra_encoder_cli|kivra-encoder-cli -- --|"
  "cli workspace folder|_kivra_encoder_cli|kivra-encoder-cli --workspace-root |folder"
  "slurm options|_kivra_encoder_slurm|kivra-encoder-slurm --re|--resubmit"
  "slurm preset names|_kivra_encoder_slurm|kivra-encoder-slurm --preset sta|standart"
  "slurm job folder|_kivra_encoder_slurm|kivra-encoder-slurm --follow |folder"
)
status=0
for case in "${cases[@]}"; do
  IFS='|' read -r name function words want <<< "$case"
  read -r -a argv <<< "$words"
  [[ $words == *" " ]] && argv+=("")
  got=$(complete_words "$function" "${argv[@]}" | sed '/^$/d' | sed 's|/$||' | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" != "$want" ]; then
    echo "completion_test: $name: got '$got', want '$want'" >&2
    status=1
  fi
done
[ "$status" = 0 ] && echo "completion_test: ${#cases[@]} cases complete as expected"
exit "$status"
