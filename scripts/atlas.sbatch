#!/bin/bash
#SBATCH --job-name=quellform-atlas
#SBATCH --array=0-63
#SBATCH --cpus-per-task=16
#SBATCH --output=atlas-%A-%a.log
# One task of a Slurm job array computing a large atlas in shards: task I of K runs
# `quellform-flow --atlas GRID --shard I/K` and writes DIR/shard-I-of-K.csv;
# scripts/join-shards.sh joins the K shards into the whole atlas. K is ATLAS_SHARDS (default 64,
# the size of the array above); the tasks may run in any subset and any number of times
# (--array=3,17 on the sbatch command line reruns tasks 3 and 17 of the same K), and a task
# first removes the shard an earlier run of it left, so a failed rerun leaves no shard of the
# earlier run behind. Each task uses the CPUs Slurm gives it (--cpus-per-task): the tool starts
# one worker per CPU of its allocation, about 6 MiB each.
#
#   dir=$HOME/atlas   # shards, logs and the joined table
#   cpus=16           # CPUs per task: at most the CPUs of one node (sinfo -o %c); a larger
#                     # request leaves the array pending for ever without an error
#   mkdir -p "$dir"
#   job=$(ATLAS_DIR=$dir sbatch --parsable --cpus-per-task="$cpus" \
#         --output="$dir/atlas-%A-%a.log" scripts/atlas.sbatch)
#   sbatch --dependency=afterany:"${job%%;*}" --output="$dir/join-%j.log" \
#       --wrap "scripts/join-shards.sh $dir/atlas.csv $dir/shard-*-of-64.csv"
#
# The join runs when every task has ended, failed or not; it refuses, naming the tasks to rerun,
# when a shard is missing. Rerun those (ATLAS_DIR=$dir sbatch --array=3,17 ...) and the join.
#
# Settings, from the environment of sbatch (which passes it on):
#   QUELLFORM_FLOW  the tool (default: quellform-flow on PATH)
#   ATLAS_GRID      C3MIN:C3MAX:N3,C5MIN:C5MAX:N5 (default -0.5:1.5:1001,-0.5:0.5:501, step 0.002)
#   ATLAS_STEPS     commands per member at most (default 3000)
#   ATLAS_OPTIONS   further options of the atlas, such as "--normalized --until-round" or a base
#                   shape "--shape c7=0.01"
#   ATLAS_FILES     a list of curve files: --atlas-files ATLAS_FILES in place of the grid
#   ATLAS_SHARDS    K, the number of shards (default 64)
#   ATLAS_DIR       the directory of the shards, made if missing (default: the job's working
#                   directory, which is where sbatch was run)
set -euo pipefail
tool=${QUELLFORM_FLOW:-$(command -v quellform-flow || true)}
[ -x "$tool" ] || { echo "quellform-flow not found; set QUELLFORM_FLOW to its path" >&2; exit 1; }
: "${SLURM_ARRAY_TASK_ID:?atlas.sbatch runs as a task of a job array: sbatch atlas.sbatch}"
k=${ATLAS_SHARDS:-64}
i=$SLURM_ARRAY_TASK_ID
[[ $k =~ ^[1-9][0-9]*$ ]] || { echo "atlas.sbatch: ATLAS_SHARDS='$k' is not a positive count" >&2; exit 1; }
[ "$i" -lt "$k" ] || {
  echo "atlas.sbatch: task $i is not one of the $k shards 0-$((k - 1)); set ATLAS_SHARDS to the number of shards" >&2
  exit 1
}
dir=${ATLAS_DIR:-.}
mkdir -p -- "$dir"
shard=$dir/shard-$i-of-$k.csv
part=$shard.part
rm -f -- "$shard" "$part"

# The tool runs in the background so that a signal (scancel, the time limit) reaches the traps at
# once: the tool is stopped and waited for, and the partial shard removed, before the task ends
# by the same signal. The tool is sent SIGTERM whatever came: a background command of a script
# ignores SIGINT.
pid=
trap 'rm -f -- "$part"' EXIT
stop() {
  trap - "$1"
  [ -z "$pid" ] || { kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
  rm -f -- "$part"
  kill -"$1" $$
}
trap 'stop TERM' TERM
trap 'stop INT' INT
trap 'stop HUP' HUP
read -ra options <<<"${ATLAS_OPTIONS:-}"
if [ -n "${ATLAS_FILES:-}" ]; then
  members=(--atlas-files "$ATLAS_FILES")
else
  members=(--atlas "${ATLAS_GRID:--0.5:1.5:1001,-0.5:0.5:501}")
fi
"$tool" "${members[@]}" --steps "${ATLAS_STEPS:-3000}" \
    "${options[@]}" --shard "$i/$k" > "$part" &
pid=$!
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || exit "$status"
mv -f -- "$part" "$shard"
