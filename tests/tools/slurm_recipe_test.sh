#!/usr/bin/env bash
# The Slurm recipe of docs/research.md, run without Slurm: each task of the array is scripts/atlas.sbatch
# with the variables Slurm gives a task, started in a scrambled order, and scripts/join-shards.sh
# joins their shards. The joined table must be byte for byte the table of one --atlas run over the
# whole grid, whatever the locale; and every way the recipe can go wrong must stop it loudly.
#   slurm_recipe_test.sh TOOL SCRIPTS_DIR
set -euo pipefail
tool=$1
scripts=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/qf-slurm.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The grid holds negative values, members that do not embed, and a c3 of 2.8e-17 written in
# exponent form: every case of the numeric sort.
grid=-0.3:0.9:5,-0.05:0.05:3
steps=40
k=4
"$tool" --atlas "$grid" --steps "$steps" --jobs 2 > whole.csv

task() {  # task I [VAR=VALUE...]: runs task I of the array of K tasks in the current directory
  local i=$1
  shift
  env SLURM_ARRAY_TASK_ID="$i" SLURM_ARRAY_TASK_COUNT="$k" SLURM_ARRAY_TASK_MIN=0 \
    SLURM_ARRAY_TASK_MAX=$((k - 1)) SLURM_CPUS_PER_TASK=2 QUELLFORM_FLOW="$tool" \
    ATLAS_GRID="$grid" ATLAS_STEPS="$steps" "$@" bash "$scripts/atlas.sbatch"
}

mkdir run && cd run
for i in 2 0 3 1; do
  task "$i" || fail "task $i failed"
done
written=(*)
[ "${written[*]}" = "shard-0-of-4.csv shard-1-of-4.csv shard-2-of-4.csv shard-3-of-4.csv" ] ||
  fail "shards written: ${written[*]}"
"$scripts/join-shards.sh" atlas.csv shard-*-of-4.csv 2>/dev/null || fail "join failed"
cmp ../whole.csv atlas.csv || fail "the joined table differs from the whole atlas"
# Given in another order, the same bytes.
"$scripts/join-shards.sh" reversed.csv shard-3-of-4.csv shard-1-of-4.csv shard-2-of-4.csv \
  shard-0-of-4.csv 2>/dev/null || fail "join of reversed shards failed"
cmp ../whole.csv reversed.csv || fail "the join depends on the order of the shards"

# Under a locale whose decimal separator is a comma, sort -g alone puts the rows out of order; the
# join does not.
if locale -a 2>/dev/null | grep -ix 'de_DE.utf-\?8' >/dev/null; then
  plain=$(for f in shard-*-of-4.csv; do tail -n +2 "$f"; done |
    LC_ALL=de_DE.UTF-8 sort -t, -k1,1g -k2,2g)
  [ "$plain" != "$(tail -n +2 ../whole.csv)" ] ||
    fail "de_DE.UTF-8 is not in effect (sort -g got the order right without the C locale)"
  LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8 "$scripts/join-shards.sh" german.csv shard-*-of-4.csv \
    2>/dev/null || fail "join under de_DE.UTF-8 failed"
  cmp ../whole.csv german.csv || fail "the join under de_DE.UTF-8 differs from the whole atlas"
else
  echo "note: locale de_DE.UTF-8 not installed; the join was checked in the C locale only" >&2
fi
cd ..

# expect_failure WHAT WORDS COMMAND...: the command must fail and say WORDS on standard error.
expect_failure() {
  local what=$1 words=$2
  shift 2
  local status=0
  "$@" > out.txt 2> err.txt || status=$?
  if [ "$status" -eq 0 ]; then
    fail "$what: exit status 0"
  elif ! grep -qF -- "$words" err.txt; then
    fail "$what: message lacks '$words': $(cat err.txt)"
  fi
}

# The tool missing: named by a path that does not exist, or not on PATH. No shard appears.
mkdir missing && cd missing
expect_failure "tool path missing" "quellform-flow not found" task 0 QUELLFORM_FLOW=/nonexistent/quellform-flow
expect_failure "tool not on PATH" "quellform-flow not found" task 1 QUELLFORM_FLOW= PATH=/usr/bin:/bin
[ -z "$(ls shard-* 2>/dev/null)" ] || fail "a task without the tool left a shard: $(ls)"
# An array that does not start at 0 would leave shard 0 uncomputed.
expect_failure "array 1-4" "the array must be 0-N" task 1 SLURM_ARRAY_TASK_MIN=1 SLURM_ARRAY_TASK_MAX=4
# Not a task of an array at all.
expect_failure "no array" "job array" env -u SLURM_ARRAY_TASK_ID QUELLFORM_FLOW="$tool" \
  bash "$scripts/atlas.sbatch"
# The tool failing (a bad grid) fails the task and leaves no shard under the final name.
expect_failure "bad grid" "--atlas" task 0 ATLAS_GRID=0:1
[ ! -e shard-0-of-4.csv ] || fail "a failed task left shard-0-of-4.csv"
cd ..

# The join refuses, and leaves an existing table as it was.
mkdir bad && cd bad
cp ../run/shard-*-of-4.csv .
echo "old table" > atlas.csv
join() { "$scripts/join-shards.sh" atlas.csv "$@"; }
expect_failure "a shard missing" "1 of 4 shards are missing: 2" join shard-0-of-4.csv shard-1-of-4.csv shard-3-of-4.csv
mkdir empty && : > empty/shard-2-of-4.csv
expect_failure "an empty shard" "is empty" join shard-0-of-4.csv shard-1-of-4.csv empty/shard-2-of-4.csv shard-3-of-4.csv
cp ../run/shard-0-of-4.csv shard-0-of-5.csv
expect_failure "shards of two arrays" "is a shard of 5" join shard-*-of-4.csv shard-0-of-5.csv
expect_failure "a shard twice" "shard 1 is given twice" join shard-*-of-4.csv ../run/shard-1-of-4.csv
expect_failure "a foreign name" "is not named shard-I-of-K.csv" join shard-*-of-4.csv ../whole.csv
mkdir twice && cp shard-*-of-4.csv twice/ && cp shard-0-of-4.csv twice/shard-1-of-4.csv
expect_failure "a member twice" "appears in more than one row" join twice/shard-*-of-4.csv
mkdir notatlas && cp shard-*-of-4.csv notatlas/ && "$tool" --steps 1 > notatlas/shard-3-of-4.csv
expect_failure "not an atlas table" "is not an atlas table" join notatlas/shard-*-of-4.csv
[ "$(cat atlas.csv)" = "old table" ] || fail "a refused join changed atlas.csv"
leftovers=(.atlas.csv.*)
[ ! -e "${leftovers[0]}" ] || fail "a refused join left a temporary file: ${leftovers[*]}"
cd ..

# The research page shows the task script abridged: every line it shows is a line of the script.
page=$scripts/../docs/research.md
if [ -f "$page" ]; then
  shown=$(awk '/^`scripts\/atlas.sbatch`/ { found = 1 } found && /^#!\/bin\/bash/ { block = 1 }
               block && /^```/ { exit } block { print }' "$page")
  [ -n "$shown" ] || fail "docs/research.md does not show atlas.sbatch"
  while IFS= read -r line; do
    grep -qxF -- "$line" "$scripts/atlas.sbatch" || fail "docs/research.md shows a line atlas.sbatch lacks: $line"
  done <<<"$shown"
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "the Slurm recipe: all checks passed"
