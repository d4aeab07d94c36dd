#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The window's stall bench with a task that prepares its working folder on a
# real slow disk: an ext4 file system on a loop device, mounted with `sync`
# so that every write reaches the device while the task waits, and the
# device slowed by the kernel:
#   - a device-mapper delay target (DELAY_MS per request, default 50) where
#     the kernel has device-mapper and its delay target;
#   - else the block layer's throttle of the blkio control group, the bench
#     run inside a group that may do IOPS requests (default 5) and BPS bytes
#     (default 8 MiB) a second on the device.
# Needs root. Where neither way exists it says why and runs nothing.
#   bench/desktop/slow_disk.sh [BIN] [-- bench arguments]
#   (BIN: build/linux-release/bin if built, else build/linux/bin)
# Run it pinned like the other benches: taskset -c 12,13 bench/desktop/slow_disk.sh
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=bench/bin-folder.sh
. "$top/bench/bin-folder.sh"
bin=$(ke_bench_bin "$top" ke_bench_desktop_stall "${1:-}")
bench="$bin/ke_bench_desktop_stall"
[ -x "$bench" ] || { echo "slow_disk: no ke_bench_desktop_stall in $bin" >&2; exit 1; }
skip() { echo "slow_disk: skipped: $*"; exit 0; }
[ "$(id -u)" = 0 ] || skip "making a loop device and a slow device needs root"
command -v losetup >/dev/null && command -v mkfs.ext4 >/dev/null || skip "losetup or mkfs.ext4 is missing"

work=$(mktemp -d /tmp/ke-slow-disk-XXXXXX)
loop="" mapped="" group=""
finish() {
  mountpoint -q "$work/mnt" 2>/dev/null && umount "$work/mnt"
  [ -n "$mapped" ] && dmsetup remove "$mapped" 2>/dev/null
  [ -n "$loop" ] && losetup -d "$loop" 2>/dev/null
  [ -n "$group" ] && rmdir "$group" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
truncate -s 256M "$work/disk.img"
loop=$(losetup -f --show "$work/disk.img") || skip "no loop device could be set up"
mkdir "$work/mnt"

device="$loop" how=""
if dmsetup targets 2>/dev/null | grep -q '^delay'; then
  mapped="ke-slow-$$"
  sectors=$(blockdev --getsz "$loop")
  dmsetup create "$mapped" --table "0 $sectors delay $loop 0 ${DELAY_MS:-50}"
  device="/dev/mapper/$mapped"
  how="device-mapper delay, ${DELAY_MS:-50} ms a request"
else
  why_not="device-mapper's delay target is not in this kernel"
  grep -qw device-mapper /proc/misc 2>/dev/null || why_not="this kernel has no device-mapper"
  blkio=/sys/fs/cgroup/blkio
  [ -w "$blkio/cgroup.procs" ] && [ -e "$blkio/blkio.throttle.write_iops_device" ] ||
    skip "$why_not, and the blkio control group's throttle is not there either"
  group="$blkio/ke-slow-$$"
  mkdir "$group"
  numbers=$(stat -L -c '%t %T' "$loop")
  major=$((16#${numbers% *})) minor=$((16#${numbers#* }))
  for way in read write; do
    echo "$major:$minor ${IOPS:-5}" >"$group/blkio.throttle.${way}_iops_device"
    echo "$major:$minor ${BPS:-8388608}" >"$group/blkio.throttle.${way}_bps_device"
  done
  how="$why_not: the blkio throttle instead, ${IOPS:-5} requests and ${BPS:-8388608} bytes a second"
fi
mkfs.ext4 -q -F "$device"
mount -o sync "$device" "$work/mnt"
echo "slow disk: ext4 on $loop mounted with sync; $how"
shift $(($# > 0 ? 1 : 0))
[ "${1:-}" = "--" ] && shift
# The bench joins the throttled group itself (its threads follow it).
if [ -n "$group" ]; then
  sh -c 'echo $$ >"$1/cgroup.procs" && shift && exec "$@"' sh "$group" \
    env KE_BENCH_SLOW_FOLDER="$work/mnt" "$bench" "$@"
else
  KE_BENCH_SLOW_FOLDER="$work/mnt" "$bench" "$@"
fi
