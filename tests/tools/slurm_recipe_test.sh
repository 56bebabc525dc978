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
    ATLAS_GRID="$grid" ATLAS_STEPS="$steps" ATLAS_SHARDS="$k" "$@" bash "$scripts/atlas.sbatch"
}
# rerun I,J,...: tasks I, J, ... as Slurm starts them after `sbatch --array=I,J,...`: the array's
# count, minimum and maximum are those of the list, not of the K shards.
rerun() {
  local list=$1 first last count
  shift
  IFS=, read -ra ids <<<"$list"
  count=${#ids[@]} first=${ids[0]} last=${ids[count - 1]}
  for i in "${ids[@]}"; do
    task "$i" SLURM_ARRAY_TASK_COUNT="$count" SLURM_ARRAY_TASK_MIN="$first" \
      SLURM_ARRAY_TASK_MAX="$last" "$@" || return 1
  done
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
# A task beyond the K shards, or K not a count.
expect_failure "task 4 of 4" "task 4 is not one of the 4 shards" task 4
expect_failure "K not a count" "is not a positive count" task 0 ATLAS_SHARDS=0x4
# Not a task of an array at all.
expect_failure "no array" "job array" env -u SLURM_ARRAY_TASK_ID QUELLFORM_FLOW="$tool" \
  bash "$scripts/atlas.sbatch"
# The tool failing (a bad grid) fails the task and leaves no shard under the final name.
expect_failure "bad grid" "--atlas" task 0 ATLAS_GRID=0:1
[ ! -e shard-0-of-4.csv ] || fail "a failed task left shard-0-of-4.csv"
cd ..

# Rerunning some tasks: any subset of the array, in any order, rewrites just those shards, and
# the join is the whole atlas again. A rerun with other settings that fails leaves no shard of
# the earlier run under its name; one that succeeds is refused by the join, naming both shards.
mkdir rerun && cd rerun
cp ../run/shard-*-of-4.csv .
rm shard-1-of-4.csv shard-2-of-4.csv
rerun 2,1 || fail "rerunning tasks 2,1 failed"
"$scripts/join-shards.sh" atlas.csv shard-*-of-4.csv 2>/dev/null || fail "join after the rerun failed"
cmp ../whole.csv atlas.csv || fail "the join after rerunning tasks 1 and 2 differs from the whole atlas"
expect_failure "a failing rerun" "--atlas" rerun 3 ATLAS_GRID=0:1
[ ! -e shard-3-of-4.csv ] || fail "a failed rerun of task 3 kept the earlier shard-3-of-4.csv"
rerun 3 ATLAS_STEPS=$((steps + 1)) || fail "rerunning task 3 with other steps failed"
expect_failure "shards of two runs" "'shard-0-of-4.csv' and 'shard-3-of-4.csv' come from different runs" \
  "$scripts/join-shards.sh" mixed.csv shard-*-of-4.csv
[ ! -e mixed.csv ] || fail "a join of two runs wrote mixed.csv"
cd ..

# The shards go to the directory ATLAS_DIR names (made with its parents), and nothing else lands in
# the working directory.
mkdir elsewhere && cd elsewhere
task 0 ATLAS_DIR="$work/out/atlas" || fail "task 0 into ATLAS_DIR failed"
[ -s "$work/out/atlas/shard-0-of-4.csv" ] || fail "task 0 wrote no shard into ATLAS_DIR"
[ -z "$(ls -A)" ] || fail "task 0 with ATLAS_DIR wrote into the working directory: $(ls -A)"
cd ..

# Every kind of atlas joins to its whole table: normalized, and normalized until round.
for kind in "--normalized" "--normalized --round-below 1e-3 --until-round"; do
  dir=kind-$(echo "$kind" | tr -dc 'a-z')
  mkdir "$dir" && cd "$dir"
  read -ra kind_options <<<"$kind"
  "$tool" --atlas "$grid" --steps 400 "${kind_options[@]}" --jobs 2 > whole.csv
  for i in 3 1 0 2; do
    task "$i" ATLAS_STEPS=400 ATLAS_OPTIONS="$kind" || fail "$kind: task $i failed"
  done
  "$scripts/join-shards.sh" atlas.csv shard-*-of-4.csv 2>/dev/null || fail "$kind: join failed"
  cmp whole.csv atlas.csv || fail "$kind: the joined table differs from the whole atlas"
  cd ..
done

# An atlas over a base shape joins to its whole table, and so does one over a list of curve files
# (ATLAS_FILES), its rows in the order of the list.
mkdir based && cd based
"$tool" --atlas "$grid" --shape c7=0.01 --steps "$steps" --jobs 2 > whole.csv
for i in 1 3 0 2; do
  task "$i" ATLAS_OPTIONS="--shape c7=0.01" || fail "base shape: task $i failed"
done
"$scripts/join-shards.sh" atlas.csv shard-*-of-4.csv 2>/dev/null || fail "base shape: join failed"
cmp whole.csv atlas.csv || fail "base shape: the joined table differs from the whole atlas"
cp ../run/shard-2-of-4.csv .
expect_failure "shards of the family and of a base shape" "come from different runs" \
  "$scripts/join-shards.sh" mixed.csv shard-*-of-4.csv
cd ..
mkdir -p files/curves && cd files
# Five ellipses of revolution r = a sin u, z = -b cos u, the list beside them naming them from
# its own directory; the tasks run elsewhere.
for ab in "1 1" "1 1.3" "1.2 0.8" "0.6 0.6" "0.9 1.1"; do
  read -r a b <<<"$ab"
  awk -v a="$a" -v b="$b" 'BEGIN { print "r,z"; pi = atan2(0, -1)
    for (i = 0; i <= 24; i++) { u = pi * i / 24; r = (i == 0 || i == 24) ? 0 : a * sin(u)
                                printf "%.17g,%.17g\n", r, -b * cos(u) } }' > "curves/e-$a-$b.csv"
done
printf '# the ellipses\n%s\n' e-1-1.csv e-1-1.3.csv "" e-1.2-0.8.csv e-0.6-0.6.csv e-0.9-1.1.csv \
  > curves/list.txt
"$tool" --atlas-files curves/list.txt --steps "$steps" --jobs 2 > whole.csv
for i in 2 0 3 1; do
  task "$i" ATLAS_FILES="$work/files/curves/list.txt" || fail "files: task $i failed"
done
# The first line names the list as each was given it: the whole run's is written the same way.
sed -i "1s|.*|$(head -n 1 shard-0-of-4.csv)|" whole.csv
"$scripts/join-shards.sh" atlas.csv shard-*-of-4.csv 2>/dev/null || fail "files: join failed"
cmp whole.csv atlas.csv || fail "files: the joined table differs from the whole atlas"
[ "$(cut -d, -f1,2 atlas.csv | tail -n +3 | tr '\n' ' ')" = \
  "0,e-1-1.csv 1,e-1-1.3.csv 2,e-1.2-0.8.csv 3,e-0.6-0.6.csv 4,e-0.9-1.1.csv " ] ||
  fail "files: the members are not in the order of the list: $(cut -d, -f1,2 atlas.csv)"
mkdir bad && cp shard-*-of-4.csv bad/ && cd bad
mv shard-1-of-4.csv swap.csv && mv shard-2-of-4.csv shard-1-of-4.csv && mv swap.csv shard-2-of-4.csv
expect_failure "files: a member in another's shard" "holds member 2, a member of shard 2, not of shard 1" \
  "$scripts/join-shards.sh" atlas.csv shard-*-of-4.csv
cp ../shard-2-of-4.csv ../shard-1-of-4.csv . && head -n 2 ../shard-1-of-4.csv > shard-1-of-4.csv
expect_failure "files: a member in no shard" "1 members of the list are in no shard: 1 (of the tasks 1)" \
  "$scripts/join-shards.sh" atlas.csv shard-*-of-4.csv
cp ../shard-1-of-4.csv . && sed -i '3s/^1,e-1-1.3.csv,/1,e-1-1.csv,/' shard-1-of-4.csv
expect_failure "files: a name twice" "appears in more than one row" \
  "$scripts/join-shards.sh" atlas.csv shard-*-of-4.csv
[ ! -e atlas.csv ] || fail "files: a refused join wrote atlas.csv"
cd ../..

# A task stopped by a signal (scancel, the time limit) ends at once by that signal, stops the tool
# and leaves neither the shard nor its partial file.
mkdir stopped && cd stopped
# With job control on, the task runs in a process group of its own and keeps SIGINT, which a
# script's background command would otherwise ignore (Slurm starts its batch script without that).
set -m
for signal in TERM INT HUP; do
  env SLURM_ARRAY_TASK_ID=0 SLURM_ARRAY_TASK_COUNT="$k" SLURM_CPUS_PER_TASK=2 \
    QUELLFORM_FLOW="$tool" ATLAS_GRID=-0.5:1.5:101,-0.5:0.5:51 ATLAS_STEPS=3000 ATLAS_SHARDS="$k" \
    bash "$scripts/atlas.sbatch" > /dev/null 2>&1 &
  script=$!
  for _ in $(seq 100); do [ -s shard-0-of-4.csv.part ] && break; sleep 0.05; done
  [ -e shard-0-of-4.csv.part ] || fail "SIG$signal: the task did not start writing its shard"
  tool_pid=$(pgrep -P "$script" -f -- '--shard 0/4' | head -n 1 || true)
  kill -"$signal" "$script"
  status=0
  timeout 10 tail --pid="$script" -f /dev/null || fail "SIG$signal: the task is still running after 10 s"
  wait "$script" || status=$?
  expected=$((128 + $(kill -l "$signal")))
  [ "$status" -eq "$expected" ] || fail "SIG$signal: the task ended with $status, not $expected"
  [ -z "$(ls -A)" ] || fail "SIG$signal: the stopped task left $(ls -A)"
  if [ -n "$tool_pid" ] && kill -0 "$tool_pid" 2>/dev/null; then
    fail "SIG$signal: the tool (pid $tool_pid) still runs after its task was stopped"
    kill -KILL "$tool_pid" 2>/dev/null || true
  fi
done
set +m
cd ..

# The join refuses, and leaves an existing table as it was.
mkdir bad && cd bad
cp ../run/shard-*-of-4.csv .
echo "old table" > atlas.csv
join() { "$scripts/join-shards.sh" atlas.csv "$@"; }
expect_failure "a shard missing" "1 of 4 shards are missing: 2" join shard-0-of-4.csv shard-1-of-4.csv shard-3-of-4.csv
expect_failure "shards missing" "rerun them with sbatch --array=1,2 atlas.sbatch" join shard-0-of-4.csv shard-3-of-4.csv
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
# Damaged shards, each in a copy of the four with one shard (shard 2) damaged: every row is read.
# damaged NAME WORDS EDIT: EDIT (a command run on the shard's path) damages shard 2, then the
# join must fail saying WORDS.
damaged() {
  local name=$1 words=$2
  shift 2
  rm -rf dmg && mkdir dmg && cp shard-*-of-4.csv dmg/
  "$@" dmg/shard-2-of-4.csv
  expect_failure "$name" "$words" join dmg/shard-*-of-4.csv
}
cut_bytes() { truncate -s -4 "$1"; }
cut_number() {  # the first area0 cut to the longest prefix that does not read back as itself
  awk -F, -v OFS=, 'NR > 2 && !done && $4 != "" {
      for (n = length($4) - 1; n > 2; n--) {
        cut = substr($4, 1, n)
        if (sprintf("%.17g", cut + 0) != cut) { $4 = cut; done = 1; break }
      }
    } { print }' "$1" > "$1.new" && mv "$1.new" "$1"
}
move_row() {  # the first row of shard 0 moved into shard 2
  local zero=${1%2-of-4.csv}0-of-4.csv
  sed -n 3p "$zero" >> "$1" && sed -i 3d "$zero"
}
add_row() { printf '%s\n' "$1" >> "$2"; }
drop_last() { sed -i '$d' "$1"; }
concatenate() { cat "$1" "$1" > "$1.new" && mv "$1.new" "$1"; }
first_line_with_escape() { sed -i '1s/$/\x1b[2J/' "$1"; }
damaged "a shard cut 4 bytes short" "does not end with a line end" cut_bytes
damaged "a number cut short" "is not a number as quellform-flow writes it" cut_number
round_trip() {  # the first area0 cut to the longest prefix that still reads back as itself
  awk -F, -v OFS=, 'NR > 2 && !done && $4 != "" {
      for (n = length($4) - 1; n > 2; n--) {
        cut = substr($4, 1, n)
        if (sprintf("%.17g", cut + 0) == cut) { $4 = cut; done = 1; break }
      }
    } { print }' "$1" > "$1.new" && mv "$1.new" "$1"
  grep -q . "$1"
}
damaged "an area cut short, reading back as itself" "its t_extinct0 is not area0 / (8 pi)" round_trip
cut_commands() { awk -F, -v OFS=, 'NR > 2 && !done && $6 != "" { $6 = substr($6, 1, 1); done = 1 } { print }' "$1" > "$1.new" && mv "$1.new" "$1"; }
damaged "commands cut short" "are not the 40 a member that never fell back runs" cut_commands
damaged "a row of junk" "has 2 fields, not the 9 of an atlas row" add_row hello,world
damaged "a formula" "its c3 '=HYPERLINK(\"http://x\")' is not a number" \
  add_row '=HYPERLINK("http://x"),0,1,1,1,1,,,'
damaged "a member of another shard" "a member of shard 0, not of shard 2" move_row
damaged "two runs in one shard" "line 7 of 'dmg/shard-2-of-4.csv' has 2 fields" concatenate
damaged "a dropped last row" "members of the grid are in no shard: c3=" drop_last
damaged "a dropped last row, its task" "(of the tasks 2)" drop_last
damaged "a control character in the first line" "[2J'" first_line_with_escape
grep -q $'\x1b' err.txt && fail "a shard's escape character reached the terminal: $(cat -v err.txt)"
# With --allow-missing the members a dropped row leaves out are named and the rest is joined.
rm -rf dmg && mkdir dmg && cp shard-*-of-4.csv dmg/ && drop_last dmg/shard-2-of-4.csv
"$scripts/join-shards.sh" --allow-missing dmg/partial.csv dmg/shard-*-of-4.csv 2> err.txt ||
  fail "--allow-missing refused the join: $(cat err.txt)"
grep -qF "1 of 15 members of the grid are in no shard" err.txt || fail "--allow-missing: $(cat err.txt)"
[ "$(($(wc -l < dmg/partial.csv)))" -eq $((2 + 14)) ] || fail "--allow-missing joined $(wc -l < dmg/partial.csv) lines"
"$scripts/join-shards.sh" --allow-missing dmg/three.csv dmg/shard-0-of-4.csv dmg/shard-1-of-4.csv \
  dmg/shard-3-of-4.csv 2> err.txt || fail "--allow-missing refused missing shards: $(cat err.txt)"
grep -qF "(of the tasks 2)" err.txt || fail "--allow-missing with a shard missing: $(cat err.txt)"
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
