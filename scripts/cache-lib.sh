# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck shell=bash
# The machine-wide cache of what scripts/setup builds from third-party
# sources (the media libraries, the emulated i386 environment, the Wine
# prefixes' templates), shared by every clone on the machine. Sourced by the
# scripts that build those pieces.
#
#   KE_CACHE_DIR   where the cache lives (default /var/cache/kivra-encoder)
#
# Each piece lives in $KE_CACHE_DIR/PIECE/KEY, where KEY is a hash of
# everything that decides the result (the Debian source package's version,
# the build script's own content, the compiler). An entry is built in a
# temporary folder beside it and renamed into place only when complete, with
# a seal (.complete) that records its files' names and sizes; an entry whose
# seal is missing or no longer matches (a build killed half-way, a file lost
# since) is removed and built again, never used.

ke_cache_root() { realpath -m "${KE_CACHE_DIR:-/var/cache/kivra-encoder}"; }

# Prints a short key for the words given (each one a line of the hashed text).
ke_cache_key() { printf '%s\n' "$@" | sha256sum | cut -c1-16; }

# Prints the sha256 of a file's content (for keys that depend on a script).
ke_file_hash() { sha256sum "$1" | cut -d' ' -f1; }

# Prints what decides a compiler's output: its version line and the Debian
# package (with its version) that holds it.
ke_compiler_id() {  # COMPILER
  local path pkg
  path=$(readlink -f "$(command -v "$1")") || { echo "no $1"; return; }
  pkg=$(dpkg-query -S "$path" 2>/dev/null | head -n 1 | cut -d: -f1 || true)
  echo "$("$1" --version 2>/dev/null | head -n 1) ${pkg:-?} $(
    [ -n "$pkg" ] && dpkg-query -W -f='${Version}' "$pkg" 2>/dev/null)"
}

# The seal: the entry's files (not folders, which a chroot's users may add as
# mount points) with their sizes, hashed. Folders a running system writes to
# (tmp, var, run, root, home, proc, dev) are left out.
ke_cache_seal() {  # ENTRY
  (cd "$1" && find . \( -path ./tmp -o -path ./var -o -path ./run -o -path ./root \
        -o -path ./home -o -path ./proc -o -path ./dev \) -prune \
      -o \( -type f -o -type l \) ! -name .complete -printf '%P %s\n' | LC_ALL=C sort |
    sha256sum | cut -d' ' -f1)
}

# True when ENTRY is a complete, undamaged entry.
ke_cache_valid() {  # ENTRY
  [ -f "$1/.complete" ] && [ "$(cat "$1/.complete")" = "$(ke_cache_seal "$1")" ]
}

# Makes sure the entry PIECE/KEY exists and is sound, building it with
# BUILDER (a function or command given the folder to fill) when it does not.
# One builder per piece at a time, across clones. Prints the entry's path.
ke_cache_ensure() {  # PIECE KEY BUILDER [ARGUMENT...]
  local piece=$1 key=$2 root entry tmp
  shift 2
  root=$(ke_cache_root)
  entry="$root/$piece/$key"
  mkdir -p "$root/$piece"
  exec {lock}>"$root/$piece/.lock"
  flock "$lock"
  if [ -e "$entry" ] && ! ke_cache_valid "$entry"; then
    echo "cache: $piece/$key is incomplete or damaged: building it again" >&2
    rm -rf "$entry"
  fi
  if [ ! -e "$entry" ]; then
    tmp="$root/$piece/.$key.partial"
    rm -rf "$tmp"
    mkdir -p "$tmp"
    if ! "$@" "$tmp" >&2; then
      exec {lock}>&-
      echo "cache: building $piece failed" >&2
      return 1
    fi
    ke_cache_seal "$tmp" >"$tmp/.complete"
    mv "$tmp" "$entry"
  fi
  exec {lock}>&-
  echo "$entry"
}

# Points LINK (in the clone's or KE_DEPS_DIR's folder) at TARGET, replacing
# what was there: a link, or an old folder built in place.
ke_link() {  # TARGET LINK
  mkdir -p "$(dirname "$2")"
  if [ -L "$2" ] && [ "$(readlink "$2")" = "$1" ]; then return; fi
  rm -rf "$2"
  ln -s "$1" "$2"
}

# Copies a Wine prefix template to PREFIX unless PREFIX already came from it.
ke_copy_template() {  # TEMPLATE PREFIX
  local from=$1 to=$2
  if [ -f "$to/.kivra-ready" ] && [ "$(cat "$to/.kivra-template" 2>/dev/null)" = "$from" ]; then
    return
  fi
  rm -rf "$to" "$to.partial"
  mkdir -p "$(dirname "$to")"
  cp -a "$from" "$to.partial"
  rm -f "$to.partial/.complete"
  echo "$from" >"$to.partial/.kivra-template"
  mv "$to.partial" "$to"
}
