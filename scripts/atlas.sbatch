#!/bin/bash
#SBATCH --job-name=quellform-atlas
#SBATCH --array=0-63
#SBATCH --cpus-per-task=16
#SBATCH --output=atlas-%A-%a.log
# One task of a Slurm job array computing a large atlas in shards: task I of K runs
# `quellform-flow --atlas GRID --shard I/K` and writes shard-I-of-K.csv in the submission
# directory; scripts/join-shards.sh joins the K shards into the whole atlas. K is the size of
# the array, given once above (--array=0-63 makes 64 shards; --array on the sbatch command line
# overrides it). Each task uses the CPUs Slurm gives it (--cpus-per-task): the tool starts one
# worker per CPU of its allocation, about 6 MiB each.
#
#   job=$(sbatch --parsable atlas.sbatch)
#   sbatch --dependency=afterok:"${job%%;*}" --wrap "join-shards.sh atlas.csv shard-*-of-64.csv"
#
# Settings, from the environment of sbatch (which passes it on):
#   QUELLFORM_FLOW  the tool (default: quellform-flow on PATH)
#   ATLAS_GRID      C3MIN:C3MAX:N3,C5MIN:C5MAX:N5 (default -0.5:1.5:1001,-0.5:0.5:501, step 0.002)
#   ATLAS_STEPS     commands per member at most (default 3000)
set -euo pipefail
tool=${QUELLFORM_FLOW:-$(command -v quellform-flow || true)}
[ -x "$tool" ] || { echo "quellform-flow not found; set QUELLFORM_FLOW to its path" >&2; exit 1; }
: "${SLURM_ARRAY_TASK_ID:?atlas.sbatch runs as a task of a job array: sbatch atlas.sbatch}"
k=$SLURM_ARRAY_TASK_COUNT
i=$SLURM_ARRAY_TASK_ID
# The shards are I modulo K for I = 0 .. K-1, so the array must be 0-(K-1) with step 1.
if [ "${SLURM_ARRAY_TASK_MIN:-0}" -ne 0 ] || [ "${SLURM_ARRAY_TASK_MAX:-$((k - 1))}" -ne $((k - 1)) ]; then
  echo "atlas.sbatch: the array must be 0-N (it is ${SLURM_ARRAY_TASK_MIN:-?}-${SLURM_ARRAY_TASK_MAX:-?} with $k tasks)" >&2
  exit 1
fi
"$tool" --atlas "${ATLAS_GRID:--0.5:1.5:1001,-0.5:0.5:501}" --steps "${ATLAS_STEPS:-3000}" \
    --shard "$i/$k" > "shard-$i-of-$k.csv.part"
mv -f "shard-$i-of-$k.csv.part" "shard-$i-of-$k.csv"
