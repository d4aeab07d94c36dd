# shellcheck shell=bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Sourced by the benches: the build folder whose programs a bench runs.
# ke_bench_bin TOP PROGRAM [BIN]: BIN when given, else the optimised build's
# bin folder where it holds PROGRAM, else the sanitizer build's.
ke_bench_bin() {
  if [ -n "${3:-}" ]; then
    echo "$3"
  elif [ -x "$1/build/linux-release/bin/$2" ]; then
    echo "$1/build/linux-release/bin"
  else
    echo "$1/build/linux/bin"
  fi
}
