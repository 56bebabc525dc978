#!/usr/bin/env bash
# check_vocabulary.py finds what it is there to find: on copies of the real --help, manual page
# and docs, each with one drift planted (a run column, an atlas column, a column of the
# normalized flow, an option taken out; two columns swapped; an option that is not the tool's
# added), it must fail and name the copy and the entry. The copies without a plant must pass.
#   vocabulary_planted.sh HERE FLOW_VOCABULARY QUELLFORM_FLOW MANPAGE BATCH_TOOL_MD RESEARCH_MD
set -euo pipefail
here=$1 dump=$2 tool=$3 man=$4 batch=$5 research=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$dump" >"$work/vocabulary"
"$tool" --help >"$work/help.orig"
cp "$man" "$work/man.orig"
cp "$batch" "$work/batch.orig"
cp "$research" "$work/research.orig"
cd "$work"

failures=0
run_check() {
  for copy in help man batch research; do cp "$copy.orig" "$copy"; done
  status=0
  python3 "$here/check_vocabulary.py" vocabulary help man batch research >out 2>&1 || status=$?
}
# plant COPY SED_SCRIPT EXPECTED: the drift made by SED_SCRIPT in COPY is named as EXPECTED.
plant() {
  for copy in help man batch research; do cp "$copy.orig" "$copy"; done
  sed -i -e "$2" "$1"
  if cmp -s "$1" "$1.orig"; then
    echo "the plant '$2' changed nothing in $1" >&2
    failures=$((failures + 1))
    return
  fi
  status=0
  python3 "$here/check_vocabulary.py" vocabulary help man batch research >out 2>&1 || status=$?
  if [ "$status" -ne 1 ] || ! grep -qF -- "$3" out; then
    echo "not reported (status $status): $3" >&2
    sed 's/^/  /' out >&2
    failures=$((failures + 1))
  fi
}

run_check
[ "$status" -eq 0 ] || { echo "the copies without a plant fail:" >&2; cat out >&2; exit 1; }

for copy in help man batch; do
  plant $copy 's/,entropy$//' "$copy: its list of the run table's columns lacks 'entropy'"
done
for copy in help man research; do
  plant $copy 's/first_fallback,t_fail,ratio/first_fallback,ratio/' \
    "$copy: its list of the atlas table's columns lacks 't_fail'"
  plant $copy 's/commands_to_round,tau_round,/commands_to_round,/' \
    "$copy: its list of the columns of the normalized flow's atlas table lacks 'tau_round'"
done
plant man 's/^t_real,tau,log_scale,/t_real,log_scale,tau,/' \
  "man: its list of the run table's columns is not in the table's order"
plant help 's/ \[--spin A\]//' "help: the synopsis lacks --spin"
plant batch 's/ \[--spin A\]//' "batch: the synopsis lacks --spin"
plant man '/^\.OP \\-\\-spin A$/d' "man: SYNOPSIS lacks --spin"
plant man 's/^\.BI \\-\\-spin " A"$/.BI \\-\\-spun " A"/' "man: OPTIONS lacks --spin"
plant man 's/^\.OP \\-\\-size WxH$/.OP \\-\\-size W/' "man: SYNOPSIS does not give --size its value WxH"
plant batch 's/\[--quiet\]$/[--quiet] [--gone]/' "batch: the synopsis names --gone, which is no option of the table"

[ "$failures" -eq 0 ] || exit 1
echo "the planted drifts: all reported"
