#!/usr/bin/env bash
# kivra-encoder-slurm against a real Slurm cluster (scripts/slurm-local up
# starts a one-node one here): real clips made by ffmpeg, real encodes by
# kivra-encoder-cli in job-array elements, results checked by ffprobe.
#   cluster_test.sh PATH/kivra-encoder-slurm CASE
# CASE: array | broken | cancel | resubmit. Exit 77 (skipped) when no
# cluster answers.
set -uo pipefail
front=$1
case_name=$2

if ! command -v sbatch >/dev/null || ! scontrol ping 2>/dev/null | grep -q 'is UP'; then
  echo "SKIP: no Slurm cluster answers here (scripts/slurm-local up starts one; scripts/test does)"
  exit 77
fi

# A UTF-8 locale, as users have: a name's characters are then fewer than
# its bytes.
export LC_ALL=C.UTF-8
work=$(mktemp -d /tmp/ke-cluster-XXXXXX)
scratch="$work/scratch"
mkdir -p "$scratch" "$work/jobs"
cleanup() {
  # Whatever a failed check left in the queue goes too.
  local ids
  ids=$(cat "$work"/jobs*/*/jobs 2>/dev/null | paste -sd' ')
  [ -z "$ids" ] || scancel $ids 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL ($case_name): $*" >&2
  failures=$((failures + 1))
}

# clip PATH [sound] [WIDTHxHEIGHT] [FRAMES]: a lossless clip at 10 frames a second.
clip() {
  local path=$1 sound=${2:-} size=${3:-64x48} frames=${4:-10}
  local seconds=$(( (frames + 9) / 10 ))
  mkdir -p "$(dirname "$path")"
  if [ "$sound" = sound ]; then
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=$size:rate=10" \
      -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
      -frames:v "$frames" -c:v huffyuv -c:a pcm_s16le "file:$path"
  else
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=$size:rate=10" \
      -frames:v "$frames" -c:v huffyuv "file:$path"
  fi
}

# check_mp4 FILE sound|silent: an H.264 video stream, AAC sound when the
# source has sound and none when it has not, and a duration.
check_mp4() {
  local file=$1 sound=$2 streams duration
  if [ ! -f "$file" ]; then fail "no result $(printf %q "$file")"; return; fi
  streams=$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "file:$file" | sort | paste -sd,)
  local expected=h264
  [ "$sound" = sound ] && expected=aac,h264
  [ "$streams" = "$expected" ] || fail "$(printf %q "$file"): streams '$streams', expected '$expected'"
  duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "file:$file")
  awk -v d="$duration" 'BEGIN { exit !(d > 0.5) }' || fail "$(printf %q "$file"): duration '$duration'"
}

# front ARGS...: runs the front-end with the test's folders; sets out and rc.
job_root="$work/jobs"
front() {
  mkdir -p "$job_root"
  out=$("$front" --poll 1 --job-root "$job_root" --scratch "$scratch" "$@" 2>&1)
  rc=$?
  printf '%s\n--- exit %s\n' "$out" "$rc"
}

# Nothing of a task may stay behind on the node: no workspace on scratch.
check_scratch_empty() {
  local left
  left=$(find "$scratch" -mindepth 1 | head -n 5)
  [ -z "$left" ] || fail "left on scratch: $left"
}

# only_sources_and_results FOLDER: no temporary or partial file beside the clips.
only_sources_and_results() {
  local stray
  stray=$(find "$1" -type f ! -name '*.avi' ! -name '*_express.mp4' ! -name '*_preview.mp4')
  [ -z "$stray" ] || fail "stray files beside the clips: $stray"
}

show_logs_on_failure() {
  [ "$failures" = 0 ] && return
  for log in "$work"/jobs*/*/logs/*.log "$work"/jobs*/*/slurm/*; do
    [ -f "$log" ] && { echo "--- $log"; cat "$log"; }
  done
}

case_array() {
  # Two folders, names with blanks, quotes, a dollar and a newline, one clip
  # with sound, two presets: more tasks than one array may hold on the
  # local cluster, so several arrays.
  local odd=$'a/it\'s "$HOME" clip ü.avi' newline=$'a/two\nlines.avi'
  clip "$work/src/$odd" sound
  clip "$work/src/$newline"
  clip "$work/src/b/silent.avi"
  front --preset preview --preset express "$work/src/a" "$work/src/b"
  [ "$rc" = 0 ] || fail "exit $rc, expected 0"
  local max_array arrays
  max_array=$(scontrol show config | awk '$1 == "MaxArraySize" { print $3 }')
  arrays=$(( (6 + max_array - 1) / max_array ))
  grep -qE "^submitted 6 task\(s\) as job\(s\)( [0-9]+){$arrays}$" <<< "$out" ||
    fail "expected 6 tasks in $arrays array(s)"
  [ "$(grep -cE '^done +.*  log: ' <<< "$out")" = 6 ] || fail "expected 6 tasks said done"
  for preset in preview express; do
    check_mp4 "$work/src/${odd%.avi}_$preset.mp4" sound
    check_mp4 "$work/src/${newline%.avi}_$preset.mp4" silent
    check_mp4 "$work/src/b/silent_$preset.mp4" silent
  done
  only_sources_and_results "$work/src"
  check_scratch_empty
}

case_broken() {
  clip "$work/src/good.avi" sound
  printf 'RIFF but no video at all' > "$work/src/broken.avi"
  # Slurm takes % in an output path for a pattern: a job folder under such
  # a name still runs its elements.
  job_root="$work/jobs %A 50%"
  front --preset express "$work/src"
  [ "$rc" = 1 ] || fail "exit $rc, expected 1"
  local line log
  line=$(grep -E '^failed +[^ ]*broken\.avi +\[express\] +log: ' <<< "$out")
  [ -n "$line" ] || { fail "the broken clip is not named as failed with its log"; return; }
  # The path is printed quoted for a shell.
  eval "log=${line##*log: }"
  [ -f "$log" ] || fail "its log $log does not exist"
  grep -q '^=== exit 1' "$log" || fail "its log does not record exit 1"
  # The CLI's own words on the failure are in it, past the element's header.
  [ "$(grep -vc '^===' "$log")" -gt 0 ] || fail "its log says nothing about the failure"
  grep -qE '^done +[^ ]*good\.avi' <<< "$out" || fail "the good clip is not said done"
  grep -q -- '--resubmit ' <<< "$out" || fail "no resubmit command"
  check_mp4 "$work/src/good_express.mp4" sound
  [ ! -e "$work/src/broken_express.mp4" ] || fail "a result for the broken clip"
  only_sources_and_results "$work/src"
  check_scratch_empty
}

case_cancel() {
  # Long enough to be cancelled mid-way: three passes over 320x240; three
  # tasks on two CPUs, so one is still pending.
  clip "$work/src/one.avi" sound 320x240 100
  clip "$work/src/two.avi" silent 320x240 100
  clip "$work/src/three.avi" silent 320x240 100
  # Job control: the front-end gets SIGINT as from Ctrl+C (a background
  # command of a script would ignore it).
  set -m
  "$front" --poll 1 --job-root "$work/jobs" --scratch "$scratch" --preset preview "$work/src" \
    > "$work/out" 2>&1 &
  local pid=$! waited=0
  set +m
  # Cancel once the encoder works in a workspace on scratch.
  until [ -n "$(find "$scratch" -mindepth 1 -maxdepth 1)" ] &&
        grep -qs 'Encoding video' "$work"/jobs/*/logs/*.log; do
    sleep 0.2
    waited=$((waited + 1))
    [ "$waited" -lt 600 ] || { fail "no encoder started within 120 s"; break; }
  done
  kill -INT "$pid"
  wait "$pid"
  rc=$?
  out=$(cat "$work/out")
  printf '%s\n--- exit %s\n' "$out" "$rc"
  [ "$rc" = 130 ] || fail "exit $rc, expected 130"
  local ids
  ids=$(paste -sd, "$work"/jobs/*/jobs)
  [ -z "$(squeue -h -j "$ids" 2>/dev/null)" ] || fail "elements of job(s) $ids still in the queue"
  local left
  left=$(pgrep -af "$work/" | grep -v -e pgrep -e cluster_test)
  [ -z "$left" ] || fail "processes left: $left"
  grep -qE '^stopped +[^ ]*(one|two|three)\.avi' <<< "$out" || fail "no task said stopped"
  grep -qE '^not run +[^ ]*(one|two|three)\.avi' <<< "$out" || fail "no pending task said not run"
  grep -q -- '--resubmit ' <<< "$out" || fail "no resubmit command"
  [ -z "$(find "$work/src" -type f ! -name '*.avi')" ] ||
    fail "results or partial files beside the clips: $(find "$work/src" -type f ! -name '*.avi')"
  check_scratch_empty
  # Following the job folder afterwards (as after a lost session) tells the
  # same outcomes from the elements' records.
  local followed
  followed=$("$front" --poll 1 --follow "$(ls -d "$work"/jobs/*/)" 2>&1)
  rc=$?
  [ "$rc" = 1 ] || fail "--follow after the cancel: exit $rc, expected 1"
  [ "$(grep -F '  log: ' <<< "$out")" = "$(grep -F '  log: ' <<< "$followed")" ] ||
    fail "--follow tells other outcomes: $followed
--- than the run: $out"
}

case_resubmit() {
  clip "$work/src/a/one.avi" sound
  clip "$work/src/a/two.avi"
  mkdir -p "$work/src/b"
  printf 'not yet a clip' > "$work/src/b/late.avi"
  front --preset express "$work/src/a" "$work/src/b"
  [ "$rc" = 1 ] || fail "first run: exit $rc, expected 1"
  local before resubmit
  before=$(stat -c '%i %y' "$work/src/a/one_express.mp4" "$work/src/a/two_express.mp4")
  # The clip is mended; the command the run printed does what is left.
  clip "$work/src/b/late.avi" sound
  resubmit=$(grep -- '--resubmit ' <<< "$out" | tail -n 1)
  [ -n "$resubmit" ] || { fail "no resubmit command"; return; }
  out=$(eval "$resubmit --poll 1" 2>&1)
  rc=$?
  printf '%s\n--- exit %s\n' "$out" "$rc"
  [ "$rc" = 0 ] || fail "resubmission: exit $rc, expected 0"
  grep -qE '^submitted 1 task\(s\)' <<< "$out" || fail "the resubmission did not submit exactly the one task left"
  grep -qE '^done +[^ ]*late\.avi' <<< "$out" || fail "the mended clip is not said done"
  grep -qE 'one\.avi|two\.avi' <<< "$out" && fail "the resubmission names tasks that were done"
  [ "$(stat -c '%i %y' "$work/src/a/one_express.mp4" "$work/src/a/two_express.mp4")" = "$before" ] ||
    fail "results done in the first run were written again"
  check_mp4 "$work/src/b/late_express.mp4" sound
  # Once everything is done, a resubmission has nothing to do.
  out=$(eval "$resubmit" 2>&1)
  rc=$?
  [ "$rc" = 0 ] && grep -q 'done already' <<< "$out" ||
    fail "a resubmission with nothing left: exit $rc, said: $out"
  only_sources_and_results "$work/src"
  check_scratch_empty
}

started=$(date +%s)
case "$case_name" in
  array) case_array ;;
  broken) case_broken ;;
  cancel) case_cancel ;;
  resubmit) case_resubmit ;;
  *) echo "unknown case $case_name" >&2; exit 2 ;;
esac
show_logs_on_failure
echo "cluster_test $case_name: $(( $(date +%s) - started )) s, $failures failure(s)"
[ "$failures" = 0 ]
