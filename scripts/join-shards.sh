#!/usr/bin/env bash
# Joins the shards of an atlas job array (scripts/atlas.sbatch) into the whole atlas table: the
# line that says what made it, one header, then every member's row in grid order (c3, then c5,
# both ascending as numbers), which is byte for byte the table that one `quellform-flow --atlas`
# run over the whole grid writes. Every kind of atlas joins: plain, --normalized (three more
# columns) and --until-round.
#
#   join-shards.sh OUTPUT.csv DIR/shard-0-of-K.csv ... DIR/shard-(K-1)-of-K.csv
#
# The shards may be given in any order (a shell glob such as shard-*-of-64.csv is fine). It fails,
# saying why, and leaves OUTPUT untouched when a shard is missing (naming the tasks to rerun),
# empty (its task failed before writing anything) or not an atlas table, when shards of different
# K are mixed, when two shards come from different runs (another grid, number of steps, flow,
# threshold or program version: their first lines differ) or are of different kinds of atlas, or
# when a member appears twice. OUTPUT is written to a temporary file beside it and renamed, so it
# never holds a partial table.
set -euo pipefail
# Numbers are compared by sort -g, which reads them with the locale's decimal separator: under
# de_DE.UTF-8 "0.5" is read as 0 and the rows land out of order. The C locale reads the tool's
# output as it was written, and compares ties byte for byte.
export LC_ALL=C

me=$(basename "$0")
fail() { echo "$me: $*" >&2; exit 1; }

[ $# -ge 2 ] || { echo "usage: $me OUTPUT.csv SHARD.csv..." >&2; exit 2; }
output=$1
shift

k=
declare -A path_of=()
for shard in "$@"; do
  name=$(basename "$shard")
  [[ $name =~ ^shard-([0-9]+)-of-([0-9]+)\.csv$ ]] ||
    fail "'$shard' is not named shard-I-of-K.csv as atlas.sbatch names its shards"
  i=$((10#${BASH_REMATCH[1]}))
  this_k=$((10#${BASH_REMATCH[2]}))
  [ -z "$k" ] && k=$this_k
  [ "$this_k" -eq "$k" ] || fail "'$shard' is a shard of $this_k, the others of $k"
  [ "$i" -lt "$k" ] || fail "'$shard': shard $i does not exist among $k"
  [ -z "${path_of[$i]:-}" ] || fail "shard $i is given twice: '${path_of[$i]}' and '$shard'"
  [ "$(realpath -m "$shard")" != "$(realpath -m "$output")" ] || fail "'$output' is also a shard"
  path_of[$i]=$shard
done
missing=()
for ((i = 0; i < k; ++i)); do
  [ -n "${path_of[$i]:-}" ] || missing+=("$i")
done
if [ ${#missing[@]} -gt 0 ]; then
  rerun=$(IFS=,; echo "${missing[*]}")
  fail "${#missing[@]} of $k shards are missing: ${missing[*]} (rerun them with sbatch --array=$rerun atlas.sbatch, then join again)"
fi

# An atlas table starts with one comment line saying what made it (the tool, its version, the
# grid, the steps, the flow and its thresholds), then the header of its kind. Shards of one run
# carry the same comment line, which the joined table carries too. (Tables of versions before the
# comment line start with the header; they join only with each other.)
plain="c3,c5,embeds,area0,t_extinct0,commands,first_fallback,t_fail,ratio"
normalized="$plain,commands_to_round,tau_round,t_real_round"
made_by=
header=
first_shard=
for ((i = 0; i < k; ++i)); do
  shard=${path_of[$i]}
  [ -r "$shard" ] || fail "cannot read '$shard'"
  [ -s "$shard" ] || fail "'$shard' is empty (see the log of task $i)"
  this_made_by=$(head -n 1 "$shard")
  if [[ $this_made_by == "# quellform-flow "* ]]; then
    this_header=$(sed -n 2p "$shard")
  else
    this_header=$this_made_by this_made_by=
  fi
  [ "$this_header" = "$plain" ] || [ "$this_header" = "$normalized" ] ||
    fail "'$shard' is not an atlas table of quellform-flow"
  if [ -z "$first_shard" ]; then
    first_shard=$shard made_by=$this_made_by header=$this_header
  elif [ "$this_made_by" != "$made_by" ]; then
    fail "'$first_shard' and '$shard' come from different runs: '${made_by:-no first line}' and '${this_made_by:-no first line}'"
  elif [ "$this_header" != "$header" ]; then
    fail "'$first_shard' and '$shard' are different kinds of atlas (their headers differ)"
  fi
done

work=$(mktemp "$(dirname "$output")/.$(basename "$output").XXXXXX")
trap 'rm -f "$work"' EXIT
lines_above=$((${#made_by} > 0 ? 2 : 1))  # the comment line (if any) and the header
{
  [ -z "$made_by" ] || printf '%s\n' "$made_by"
  printf '%s\n' "$header"
  for ((i = 0; i < k; ++i)); do
    tail -n +$((lines_above + 1)) "${path_of[$i]}"
  done | sort -t, -k1,1g -k2,2g
} > "$work"

repeated=$(tail -n +$((lines_above + 1)) "$work" | cut -d, -f1,2 | uniq -d | awk 'NR == 1')
[ -z "$repeated" ] || fail "the member c3,c5 = $repeated appears in more than one row"

chmod "$(printf '%o' $((0666 & ~$(umask))))" "$work"
mv -f "$work" "$output"
trap - EXIT
echo "$me: $(($(wc -l < "$output") - lines_above)) members from $k shards in '$output'" >&2
