#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# kivra-encoder-slurm against a real Slurm cluster of several nodes
# (scripts/slurm-local up starts one on this machine): real clips made by
# ffmpeg, real encodes by kivra-encoder-cli in job-array elements, results
# checked by ffprobe; nodes killed, cut off and restarted by slurm-local.
#   cluster_test.sh PATH/kivra-encoder-slurm CASE
# CASE: array | broken | cancel | resubmit | nodekill | twice | controller |
# options | queue | signal | fulldisk. Exit 77 (skipped, with the reason)
# when no cluster answers, or when a case needs nodes it does not have.
set -uo pipefail
front=$1
case_name=$2
slurm_local=$(cd "$(dirname "$0")/../.." && pwd)/scripts/slurm-local

if ! command -v sbatch >/dev/null || ! scontrol ping 2>/dev/null | grep -q 'is UP'; then
  why=$("$slurm_local" check 2>&1) || true
  echo "SKIP: no Slurm cluster answers here: ${why:-scripts/slurm-local up starts one (scripts/test does)}"
  exit 77
fi
# The cases that kill, cut off or restart parts of the cluster need the one
# slurm-local runs, of three nodes or more.
needs_local_nodes() {
  local nodes
  nodes=$(sinfo -h -N -o %N 2>/dev/null | sort -u | wc -l)
  if ! grep -qs "Written by Kivra Encoder's scripts/slurm-local" "${SLURM_CONF:-/etc/slurm/slurm.conf}" ||
     [ "$nodes" -lt 3 ]; then
    echo "SKIP: $case_name needs the cluster of scripts/slurm-local with 3 nodes or more (here: $nodes node(s))"
    exit 77
  fi
}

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

# Nothing of a task may stay behind on the node: no workspace on scratch
# (each user works in a folder of their own there, which stays).
check_scratch_empty() {
  local left
  left=$(find "$scratch" -mindepth 2 ! -path "$scratch/kivra-encoder-65534*" | head -n 5)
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
  # with sound, two presets: twelve tasks, more than one array may hold on
  # the local cluster (so several arrays), enough to fill every node.
  local odd=$'a/it\'s "$HOME" clip ü.avi' newline=$'a/two\nlines.avi'
  clip "$work/src/$odd" sound
  clip "$work/src/$newline"
  clip "$work/src/a/three.avi"
  clip "$work/src/a/four.avi"
  clip "$work/src/b/silent.avi"
  clip "$work/src/b/six.avi"
  # Another user's workspace left on the node's scratch by a killed run: in
  # that user's own folder, out of this user's way, and left alone.
  local foreign="$scratch/kivra-encoder-65534"
  mkdir -p "$foreign/TEMP Kivra Encoder/x"
  echo left > "$foreign/TEMP Kivra Encoder/x/part"
  chown -R 65534 "$foreign" && chmod 0700 "$foreign"
  front --preset preview --preset express "$work/src/a" "$work/src/b"
  [ "$rc" = 0 ] || fail "exit $rc, expected 0"
  local max_array arrays
  max_array=$(scontrol show config | awk '$1 == "MaxArraySize" { print $3 }')
  arrays=$(( (12 + max_array - 1) / max_array ))
  grep -qE "^submitted 12 task\(s\) as job\(s\)( [0-9]+){$arrays}$" <<< "$out" ||
    fail "expected 12 tasks in $arrays array(s)"
  [ "$(grep -cE '^done +.*  log: ' <<< "$out")" = 12 ] || fail "expected 12 tasks said done"
  for preset in preview express; do
    check_mp4 "$work/src/${odd%.avi}_$preset.mp4" sound
    for name in "${newline%.avi}" a/three a/four b/silent b/six; do
      check_mp4 "$work/src/${name}_$preset.mp4" silent
    done
  done
  # Each task's log names the node that ran it: every node had some.
  local used all
  used=$(cat "$work"/jobs/*/logs/task-*.log | sed -n 's/^=== job .* on \([^,]*\),.*/\1/p' | sort -u | paste -sd' ')
  all=$(sinfo -h -N -o %N | sort -u | paste -sd' ')
  echo "nodes used: $used (cluster: $all)"
  [ "$used" = "$all" ] || fail "the tasks ran on $used, not on every node ($all)"
  [ "$(cat "$foreign/TEMP Kivra Encoder/x/part" 2>/dev/null)" = left ] ||
    fail "another user's folder on scratch was touched"
  rm -rf "$foreign"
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
  # tasks, at most two at once, so one is still pending.
  clip "$work/src/one.avi" sound 320x240 100
  clip "$work/src/two.avi" silent 320x240 100
  clip "$work/src/three.avi" silent 320x240 100
  # Job control: the front-end gets SIGINT as from Ctrl+C (a background
  # command of a script would ignore it).
  set -m
  "$front" --poll 1 --job-root "$work/jobs" --scratch "$scratch" --max-running 2 --preset preview "$work/src" \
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

# ---------------------------------------------------------------------------
# Several nodes: lost, cut off, and a controller restarted.

node_scratch=/run/kivra-slurm-local/scratch # each node's own (slurm-local)

# wait_until SECONDS COMMAND...: every 0.2 s until COMMAND succeeds.
wait_until() {
  local fifths=$(( $1 * 5 )) i
  shift
  for ((i = 0; i < fifths; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  return 1
}

# start_front ARGS...: the front-end in the background (output in
# $work/out); finish_front waits for it and sets out and rc.
start_front() {
  mkdir -p "$job_root"
  "$front" --poll 1 --job-root "$job_root" "$@" > "$work/out" 2>&1 &
  front_pid=$!
}
finish_front() {
  wait "$front_pid"
  rc=$?
  out=$(cat "$work/out")
  printf '%s\n--- exit %s\n' "$out" "$rc"
}

# A task's log once its encoder is at work: prints the task's number.
encoding_task() {
  local log
  log=$(grep -ls 'Encoding video' "$job_root"/*/logs/task-*.log | head -n 1)
  [ -n "$log" ] || return 1
  log=${log##*/task-}
  echo "${log%.log}"
}
# node_of TASK: the node its latest attempt runs on (its start record).
node_of() { sed -n 's/.* on \([^ ]*\)$/\1/p' "$job_root"/*/started/"$1" 2>/dev/null; }
attempt_of() { sed -n 's/.* attempt \([0-9]*\) on .*/\1/p' "$job_root"/*/started/"$1" 2>/dev/null; }

# Nothing left in any node's own scratch folder.
check_node_scratch_empty() {
  local n left
  for n in $(sinfo -h -N -t idle,mix,alloc -o %N | sort -u); do
    left=$("$slurm_local" node exec "$n" find "$node_scratch" -mindepth 2 2>/dev/null | head -n 5)
    [ -z "$left" ] || fail "left on $n's scratch: $left"
  done
}

# No program of this test's runs is left anywhere (the nodes share the
# machine's processes, their namespaces included).
check_no_process() {
  local left
  left=$(pgrep -af "$work/" | grep -v -e pgrep -e cluster_test)
  [ -z "$left" ] || fail "processes left: $left"
}

# Brings a node the test took down back into service.
restore_node() {
  "$slurm_local" node mend "$1" >/dev/null 2>&1 || true
  "$slurm_local" node thaw "$1" >/dev/null 2>&1 || true
  case "$(sinfo -h -n "$1" -o %t)" in
    idle|mix|alloc) ;;
    *) "$slurm_local" node start "$1" >/dev/null 2>&1 || true
       scontrol update NodeName="$1" State=RESUME 2>/dev/null || true ;;
  esac
  wait_until 30 sh -c "sinfo -h -n '$1' -o %t | grep -qE '^(idle|mix|alloc)$'" ||
    fail "node $1 did not come back: $(sinfo -h -n "$1" -o '%t %E')"
}

case_nodekill() {
  needs_local_nodes
  # One clip long enough that its encoder is seen running; node-local
  # scratch, as on a real cluster: the lost node's workspaces go with it.
  clip "$work/src/a/one.avi" sound 320x240 1000
  clip "$work/src/a/two.avi" silent 320x240 60
  clip "$work/src/b/three.avi" silent 320x240 60
  start_front --scratch "$node_scratch" --preset express "$work/src/a" "$work/src/b"
  local task node since
  # The encoders running now are held, so that the node dies mid-encode
  # (not while its result is copied back) however fast the machine is.
  wait_until 120 pkill -STOP -f -- "$node_scratch/.*x264" || fail "no encoder seen running within 120 s"
  # The node of a held encoder (its host name, in its namespace) and the task
  # that started there and has not ended.
  local held f
  held=$(pgrep -r T -f -- "$node_scratch/.*x264" | head -n 1)
  node=$(nsenter -t "$held" -u hostname) || fail "the held encoder's node is not known"
  task=
  for f in "$job_root"/*/started/*; do
    [[ ${f##*/} != *.* ]] && grep -q " on $node\$" "$f" && ! compgen -G "$job_root/*/status/${f##*/}" >/dev/null && task=${f##*/}
  done
  [ -n "$task" ] || fail "no task runs on $node, where an encoder was held"
  "$slurm_local" node kill "$node"
  pkill -CONT -f -- "$node_scratch/.*x264" || true
  since=$(date +%s)
  echo "killed $node while task $task encoded on it"
  finish_front
  echo "the front-end ended $(( $(date +%s) - since )) s after the kill"
  restore_node "$node"
  [ "$rc" = 0 ] || fail "exit $rc, expected 0"
  [ "$(grep -cE '^done +.*  log: ' <<< "$out")" = 3 ] || fail "expected 3 tasks said done"
  grep -q "ran again after its node was lost: attempt 1 on $node; attempt 2 on " <<< "$out" ||
    fail "the output does not say that task $task ran again after $node was lost"
  [ "$(node_of "$task")" != "$node" ] || fail "task $task's last attempt ran on the killed node"
  check_mp4 "$work/src/a/one_express.mp4" sound
  check_mp4 "$work/src/a/two_express.mp4" silent
  check_mp4 "$work/src/b/three_express.mp4" silent
  only_sources_and_results "$work/src"
  check_node_scratch_empty
  check_no_process
}

case_twice() {
  needs_local_nodes
  clip "$work/src/one.avi" sound 320x240 60
  start_front --scratch "$scratch" --preset express "$work/src"
  local node
  wait_until 120 encoding_task || fail "no encoder started within 120 s"
  node=$(node_of 1)
  # The node stops answering mid-encode; the controller gives it up and
  # runs the task again elsewhere.
  "$slurm_local" node freeze "$node"
  scontrol update NodeName="$node" State=DOWN Reason="cut off by the test"
  wait_until 60 sh -c "[ \"\$(sed -n 's/.* attempt \([0-9]*\) on .*/\1/p' '$job_root'/*/started/1)\" = 2 ]" ||
    fail "task 1 did not start again within 60 s"
  echo "task 1 runs again on $(node_of 1); the first attempt on $node runs on, cut off"
  # The stale attempt works on while the node stays cut off: both at once.
  "$slurm_local" node cut "$node"
  "$slurm_local" node thaw "$node"
  finish_front
  # The node comes back; its stale attempt ends (done or killed).
  "$slurm_local" node mend "$node"
  wait_until 60 sh -c "! '$slurm_local' node exec '$node' pgrep -f kivra-encoder-cli" ||
    fail "the stale attempt on $node still runs after 60 s"
  restore_node "$node"
  [ "$rc" = 0 ] || fail "exit $rc, expected 0"
  grep -qE '^done +[^ ]*one\.avi' <<< "$out" || fail "the task is not said done"
  check_mp4 "$work/src/one_express.mp4" sound
  grep -h '^===' "$job_root"/*/logs/task-1.log
  [ "$(cat "$job_root"/*/status/1)" = 0 ] || fail "the exit record is not the latest attempt's 0"
  # The next run over the same clip: nothing to encode, and what the losing
  # attempt left (its workspace, a partial copy) is gone after it.
  job_root="$work/jobs2"
  front --scratch "$scratch" --preset express "$work/src"
  [ "$rc" = 0 ] || fail "the next run: exit $rc, expected 0"
  check_mp4 "$work/src/one_express.mp4" sound
  only_sources_and_results "$work/src"
  check_scratch_empty
  check_no_process
}

case_controller() {
  needs_local_nodes
  # One clip long enough that its encoder is seen running, even where an
  # encode of the others is over between two looks.
  clip "$work/src/one.avi" sound 320x240 1000
  clip "$work/src/two.avi" silent 320x240 60
  clip "$work/src/three.avi" silent 320x240 60
  start_front --scratch "$scratch" --preset express "$work/src"
  # The first encoder is held while the controller is away, so that a task
  # is still running then however fast the machine encodes.
  wait_until 120 pkill -STOP -f -- "$scratch/.*x264" || fail "no encoder seen running within 120 s"
  "$slurm_local" controller stop
  # Several polls without an answer.
  sleep 5
  "$slurm_local" controller start
  pkill -CONT -f -- "$scratch/.*x264" || fail "the held encoder is gone"
  finish_front
  [ "$rc" = 0 ] || fail "exit $rc, expected 0"
  grep -q 'squeue does not answer' <<< "$out" || fail "the front-end did not say that squeue did not answer"
  [ "$(grep -c '^submitted ' <<< "$out")" = 1 ] || fail "expected one submission"
  [ "$(cat "$job_root"/*/jobs | wc -l)" = 1 ] || fail "more than the one array submitted: $(cat "$job_root"/*/jobs)"
  [ "$(grep -cE '^done +.*  log: ' <<< "$out")" = 3 ] || fail "expected 3 tasks said done"
  [ "$(cat "$job_root"/*/logs/task-*.log | grep -c '^=== job ')" = 3 ] || fail "a task ran more than once"
  check_mp4 "$work/src/one_express.mp4" sound
  check_mp4 "$work/src/two_express.mp4" silent
  check_mp4 "$work/src/three_express.mp4" silent
  only_sources_and_results "$work/src"
  check_scratch_empty
}

# ---------------------------------------------------------------------------
# The front-end's own faults.

# The jobs of this program in the queue, one ID a line: what an earlier case
# left completing does not count as this one's.
our_jobs() { squeue -h -n kivra-encoder -o %A 2>/dev/null | sort -u; }
new_jobs() { comm -13 <(printf '%s\n' "$1") <(our_jobs) | grep . ; }

case_options() {
  # Options refused before anything is made or submitted.
  clip "$work/src/one.avi"
  local args expected given before
  before=$(our_jobs)
  while IFS='|' read -r expected args; do
    eval "given=($args)"
    out=$("$front" --job-root "$job_root" --scratch "$scratch" "${given[@]}" "$work/src" 2>&1)
    rc=$?
    [ "$rc" = 2 ] || fail "$args: exit $rc, expected 2"
    grep -qF -- "$expected" <<< "$out" || fail "$args: said '$out', expected '$expected'"
  done <<'CASES'
at least 0.5|--poll 0
at least 0.5|--poll=0.1
sets --array itself|--sbatch-option=--array=1-3
sets -o/x itself|--sbatch-option=-o/x
sets --dependency itself|--sbatch-option --dependency=afterok:1
sets --no-requeue itself|--sbatch-option=--no-requeue
sets --wrap itself|--sbatch-option=--wrap=true
is not an option|--sbatch-option=4
CASES
  [ -z "$(ls -A "$job_root")" ] || fail "a job folder was made: $(ls -A "$job_root")"
  ! new_jobs "$before" || fail "something was submitted"
}

# stub NAME SCRIPT: a command that stands in for Slurm's NAME, in a folder
# the cases put first on PATH.
stub() {
  mkdir -p "$work/stub"
  printf '#!/bin/sh\n%s\n' "$2" > "$work/stub/$1"
  chmod +x "$work/stub/$1"
}

case_queue() {
  # This user's scratch folder is not theirs (here: a link elsewhere): the
  # task fails, saying so, and nothing is written there.
  mkdir -p "$work/elsewhere"
  ln -s "$work/elsewhere" "$scratch/kivra-encoder-$(id -u)"
  clip "$work/src/one.avi"
  front --preset express "$work/src"
  [ "$rc" = 1 ] || fail "scratch folder not this user's: exit $rc, expected 1"
  grep -qF "as this user's scratch folder" "$work"/jobs/*/slurm/*.out || fail "the element did not say why it failed"
  [ -z "$(ls -A "$work/elsewhere")" ] || fail "written through the link: $(ls -A "$work/elsewhere")"
  rm "$scratch/kivra-encoder-$(id -u)"
  local job
  job=$(ls -d "$work"/jobs/*/)
  # squeue fails (the controller cannot be reached): a resubmission cannot
  # tell whether the folder's jobs still run, so it submits nothing.
  stub squeue 'echo "slurm_load_jobs error: Unable to contact slurm controller (connect failure)" >&2; exit 1'
  out=$(PATH="$work/stub:$PATH" "$front" --resubmit "$job" 2>&1)
  rc=$?
  echo "$out"
  [ "$rc" = 1 ] || fail "--resubmit with squeue failing: exit $rc, expected 1"
  grep -q 'cannot tell whether jobs of this folder' <<< "$out" || fail "--resubmit did not say why it stopped"
  [ "$(wc -l < "$job/jobs")" = 1 ] || fail "--resubmit submitted with squeue failing"
  # Jobs that left the queue long ago are unknown to squeue ("Invalid job
  # id"): following them ends, telling what the records say, rather than
  # waiting for ever.
  echo 999999 > "$job/jobs"
  rm -f "$job/status/1" "$job/started/1"
  out=$(timeout 60 "$front" --poll 1 --follow "$job" 2>&1)
  rc=$?
  echo "$out"
  [ "$rc" = 1 ] || fail "--follow of jobs unknown to squeue: exit $rc, expected 1 (124: it did not end)"
  grep -qE '^not run +[^ ]*one\.avi' <<< "$out" || fail "--follow did not tell the task without a record"
}

case_signal() {
  # SIGTERM while the arrays are being submitted (sbatch made slow): those
  # submitted are cancelled, the rest is not submitted, the exit code is 130.
  clip "$work/src/c.avi"
  local i
  for i in 01 02 03 04 05 06 07 08 09 10 11 12; do cp "$work/src/c.avi" "$work/src/c$i.avi"; done
  rm "$work/src/c.avi"
  stub sbatch "sleep 1; exec $(command -v sbatch) \"\$@\""
  mkdir -p "$job_root"
  local before
  before=$(our_jobs)
  PATH="$work/stub:$PATH" "$front" --poll 1 --job-root "$job_root" --scratch "$scratch" \
    --sbatch-option=--begin=now+60 --preset express "$work/src" > "$work/out" 2>&1 &
  local pid=$!
  wait_until 30 sh -c "[ \"\$(cat '$job_root'/*/jobs 2>/dev/null | wc -l)\" -ge 1 ]" || fail "nothing submitted within 30 s"
  kill -TERM "$pid"
  wait "$pid"
  rc=$?
  out=$(cat "$work/out")
  printf '%s\n--- exit %s\n' "$out" "$rc"
  [ "$rc" = 130 ] || fail "exit $rc, expected 130"
  local ids
  ids=$(paste -sd' ' "$job_root"/*/jobs)
  [ "$(wc -w <<< "$ids")" -lt 3 ] || fail "every array was submitted before the signal counted"
  ! new_jobs "$before" || fail "left in the queue: $(new_jobs "$before" | paste -sd' ')"
  [ -z "$(find "$work/src" -type f ! -name '*.avi')" ] || fail "results beside the clips"
}

case_fulldisk() {
  # The job folder on a small file system that fills up, mounted where every
  # node sees it.
  needs_local_nodes
  disk=$(mktemp -d /run/kivra-slurm-local/shared/ke-disk-XXXXXX)
  mount -t tmpfs -o size=256k kivra-test-disk "$disk" || { echo "SKIP: cannot mount a tmpfs here"; exit 77; }
  trap 'umount "$disk" 2>/dev/null; rmdir "$disk"; cleanup' EXIT
  fill() { dd if=/dev/zero of="$disk/fill" bs=4k status=none 2>/dev/null; true; }
  job_root=$disk
  clip "$work/src/one.avi" sound
  # Full before: the task list cannot be written, nothing is submitted.
  fill
  front --scratch "$scratch" --preset express "$work/src"
  [ "$rc" = 1 ] || fail "full before: exit $rc, expected 1"
  grep -q 'cannot write .*manifest' <<< "$out" || fail "full before: not said"
  [ "$(ls -A "$disk")" = fill ] || fail "full before: left in the job root: $(ls -A "$disk")"
  rm -f "$disk/fill"
  # Full once the array is submitted: its ID cannot be recorded, so it is
  # cancelled.
  stub sbatch "$(command -v sbatch) \"\$@\" && dd if=/dev/zero of='$disk/fill' bs=4k status=none 2>/dev/null; true"
  out=$(PATH="$work/stub:$PATH" "$front" --poll 1 --job-root "$disk" --scratch "$scratch" --preset express "$work/src" 2>&1)
  rc=$?
  echo "$out"
  [ "$rc" = 1 ] || fail "full after sbatch: exit $rc, expected 1"
  grep -q 'cannot record job [0-9]*' <<< "$out" || fail "full after sbatch: not said"
  grep -q 'cancelled the job(s) submitted: [0-9]' <<< "$out" || fail "full after sbatch: no cancel said"
  local cancelled
  cancelled=$(sed -n 's/.*cannot record job \([0-9]*\) .*/\1/p' <<< "$out")
  wait_until 20 sh -c "[ -z \"\$(squeue -h -j '$cancelled' 2>/dev/null)\" ]" || fail "full after sbatch: job $cancelled left in the queue"
  rm -rf "${disk:?}"/*
  # Full while the elements run: they cannot write their logs and records;
  # the task is done all the same, and the front-end says so from Slurm's
  # word and says why the records are missing.
  start_front --scratch "$scratch" --sbatch-option=--begin=now+3 --preset express "$work/src"
  wait_until 30 grep -q '^submitted ' "$work/out" || fail "nothing submitted"
  fill
  finish_front
  [ "$rc" = 0 ] || fail "full while running: exit $rc, expected 0"
  grep -qE '^done +[^ ]*one\.avi' <<< "$out" || fail "full while running: the task is not said done"
  grep -q 'no exit record in the job folder; Slurm says element [0-9_]* ended with exit 0' <<< "$out" ||
    fail "full while running: the missing record is not said"
  grep -q 'could not be written' <<< "$out" || fail "full while running: the full job folder is not said"
  check_mp4 "$work/src/one_express.mp4" sound
  only_sources_and_results "$work/src"
  check_scratch_empty
}

started=$(date +%s)
case "$case_name" in
  array) case_array ;;
  broken) case_broken ;;
  cancel) case_cancel ;;
  resubmit) case_resubmit ;;
  nodekill) case_nodekill ;;
  twice) case_twice ;;
  controller) case_controller ;;
  options) case_options ;;
  queue) case_queue ;;
  signal) case_signal ;;
  fulldisk) case_fulldisk ;;
  *) echo "unknown case $case_name" >&2; exit 2 ;;
esac
show_logs_on_failure
echo "cluster_test $case_name: $(( $(date +%s) - started )) s, $failures failure(s)"
[ "$failures" = 0 ]
