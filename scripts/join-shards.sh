#!/usr/bin/env bash
# Joins the shards of an atlas job array (scripts/atlas.sbatch) into the whole atlas table: the
# line that says what made it, one header, then every member's row in grid order (c3, then c5,
# both ascending as numbers), which is byte for byte the table that one `quellform-flow --atlas`
# run over the whole grid writes. Every kind of atlas joins: plain, --normalized (three more
# columns) and --until-round, over a base shape (--shape with --atlas: its first line names the
# base, so shards of different bases come from different runs), and over a list of curve files
# (--atlas-files: member,file,sha256 in place of c3,c5; its rows in the list's order, member 0,
# 1, 2, ...).
#
#   join-shards.sh [--allow-missing] OUTPUT.csv DIR/shard-0-of-K.csv ... DIR/shard-(K-1)-of-K.csv
#
# The shards may be given in any order (a shell glob such as shard-*-of-64.csv is fine). It fails,
# saying why, and leaves OUTPUT untouched when a shard is missing (naming the tasks to rerun),
# empty (its task failed before writing anything) or not an atlas table, when shards of different
# K are mixed, when two shards come from different runs (another grid, number of steps, flow,
# threshold or program version: their first lines differ) or are of different kinds of atlas, or
# when a member appears twice. Every row is read: it must have the fields of its kind, each number
# as the tool writes it (17 significant digits, so a number cut short is caught), empty fields
# where the tool leaves them empty, a member of the grid the first line names that belongs to
# its shard, and each shard must end with a line end (a shard cut short does not). The members of
# a list of files are checked by their names and places: each name and each member once, every
# member in its shard (member I modulo K) and in the list's order there, and together the members
# 0 to the last with none between them missing. Members of the grid that no shard holds are named
# with their tasks; with --allow-missing (for a partial look
# at a job still running) they, and missing shards, are reported and the rest is joined. OUTPUT
# is written to a temporary file beside it and renamed, so it never holds a partial table.
set -euo pipefail
# Numbers are compared by sort -g, which reads them with the locale's decimal separator: under
# de_DE.UTF-8 "0.5" is read as 0 and the rows land out of order. The C locale reads the tool's
# output as it was written, and compares ties byte for byte.
export LC_ALL=C

me=$(basename "$0")
fail() { echo "$me: $*" >&2; exit 1; }

# Text from a file or the command line as a message shows it: control characters (a line end,
# an escape sequence's start) written as \n, \t, \r or \xNN, so that a message stays one line
# and nothing of a shard reaches the terminal as a control.
shown() {
  awk 'BEGIN {
    for (c = 1; c < 32; c++) ctl[sprintf("%c", c)] = sprintf("\\x%02x", c)
    ctl["\n"] = "\\n"; ctl["\t"] = "\\t"; ctl["\r"] = "\\r"; ctl[sprintf("%c", 127)] = "\\x7f"
    s = ARGV[1]; out = ""
    for (i = 1; i <= length(s); i++) {
      ch = substr(s, i, 1)
      out = out ((ch in ctl) ? ctl[ch] : ch)
    }
    printf "%s", out
  }' "$1"
}

allow_missing=
if [ "${1:-}" = "--allow-missing" ]; then
  allow_missing=1
  shift
fi
[ $# -ge 2 ] || { echo "usage: $me [--allow-missing] OUTPUT.csv SHARD.csv..." >&2; exit 2; }
output=$1
shift

k=
declare -A path_of=()
for shard in "$@"; do
  name=$(basename "$shard")
  [[ $name =~ ^shard-([0-9]+)-of-([0-9]+)\.csv$ ]] ||
    fail "'$(shown "$shard")' is not named shard-I-of-K.csv as atlas.sbatch names its shards"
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
  said="${#missing[@]} of $k shards are missing: ${missing[*]} (rerun them with sbatch --array=$rerun atlas.sbatch, then join again)"
  [ -n "$allow_missing" ] || fail "$said"
  echo "$me: $said; joining the others (--allow-missing)" >&2
fi
present=()
for ((i = 0; i < k; ++i)); do
  [ -z "${path_of[$i]:-}" ] || present+=("$i")
done

# An atlas table starts with one comment line saying what made it (the tool, its version, the
# grid, the steps, the flow and its thresholds), then the header of its kind. Shards of one run
# carry the same comment line, which the joined table carries too. (Tables of versions before the
# comment line start with the header; they join only with each other.)
columns="embeds,area0,t_extinct0,commands,first_fallback,t_fail,ratio"
plain="c3,c5,$columns"
normalized="$plain,commands_to_round,tau_round,t_real_round"
files_plain="member,file,sha256,$columns"
files_normalized="$files_plain,commands_to_round,tau_round,t_real_round"
made_by=
header=
first_shard=
for i in "${present[@]}"; do
  shard=${path_of[$i]}
  [ -r "$shard" ] || fail "cannot read '$(shown "$shard")'"
  [ -s "$shard" ] || fail "'$(shown "$shard")' is empty (see the log of task $i)"
  [ "$(tail -c 1 "$shard" | od -An -tx1 | tr -d ' \n')" = 0a ] ||
    fail "'$(shown "$shard")' does not end with a line end: it was cut short (see the log of task $i)"
  this_made_by=$(head -n 1 "$shard")
  if [[ $this_made_by == "# quellform-flow "* ]]; then
    this_header=$(sed -n 2p "$shard")
  else
    this_header=$this_made_by this_made_by=
  fi
  case $this_header in
    "$plain" | "$normalized" | "$files_plain" | "$files_normalized") ;;
    *) fail "'$(shown "$shard")' is not an atlas table of quellform-flow" ;;
  esac
  if [ -z "$first_shard" ]; then
    first_shard=$shard made_by=$this_made_by header=$this_header
  elif [ "$this_made_by" != "$made_by" ]; then
    fail "'$(shown "$first_shard")' and '$(shown "$shard")' come from different runs: '$(shown "${made_by:-no first line}")' and '$(shown "${this_made_by:-no first line}")'"
  elif [ "$this_header" != "$header" ]; then
    fail "'$(shown "$first_shard")' and '$(shown "$shard")' are different kinds of atlas (their headers differ)"
  fi
done

lines_above=$((${#made_by} > 0 ? 2 : 1))  # the comment line (if any) and the header
fields=$(awk -F, '{ print NF }' <<<"$header")
grid= steps= until_round= files=
case $header in "$files_plain" | "$files_normalized") files=1 ;; esac
# The list's path comes last on the line, so it cannot be taken for the grid.
[ -n "$files" ] || { [[ $made_by =~ \ --atlas\ ([^ ]+) ]] && grid=${BASH_REMATCH[1]}; }
[[ $made_by =~ \ --steps\ ([0-9]+) ]] && steps=${BASH_REMATCH[1]}
[[ $made_by =~ \ --until-round ]] && until_round=1
shard_paths=()
for i in "${present[@]}"; do
  shard_paths+=("${path_of[$i]}")
done
# Every row of every shard, in the order of the shards. The members of the grid are computed as
# the tool computes them (axis_value in tools/flow/atlas_table.cpp: MIN and MAX exactly, between
# them the weighted mean of the ends rounded to 15 significant digits, 0 where that is below
# 1e-15 of the axis's scale) and compared as the tool writes them, with 17 significant digits;
# the join of a whole run is checked byte for byte against the run's own table.
awk -F, -v k="$k" -v above="$lines_above" -v fields="$fields" -v grid="$grid" \
    -v steps="$steps" -v until_round="$until_round" -v files="$files" \
    -v shards="${present[*]}" -v allow_missing="$allow_missing" -v me="$me" '
function esc(s,   out, i, ch) {
  out = ""
  for (i = 1; i <= length(s); i++) {
    ch = substr(s, i, 1)
    out = out ((ch in ctl) ? ctl[ch] : ch)
  }
  return out
}
function fail(message) {
  print me ": " message > "/dev/stderr"
  failed = 1
  exit 1
}
function absolute(x) { return x < 0 ? -x : x }
# The members of one axis MIN:MAX:N into value_of[i] (as written) and index_of[text].
function read_axis(text, value_of, index_of,   p, n, lo, hi, i, v, scale) {
  if (split(text, p, ":") != 3) fail("the first line names no grid: " esc(text))
  lo = p[1] + 0; hi = p[2] + 0; n = p[3] + 0
  scale = absolute(lo) > absolute(hi) ? absolute(lo) : absolute(hi)
  for (i = 0; i < n; i++) {
    if (n == 1 || i == 0) v = lo
    else if (i == n - 1) v = hi
    else {
      v = sprintf("%.15g", ((n - 1 - i) * lo + i * hi) / (n - 1)) + 0
      if (absolute(v) < 1e-15 * scale) v = 0
    }
    value_of[i] = sprintf("%.17g", v)
    index_of[value_of[i]] = i
  }
  return n
}
function written(x) { return x != "" && sprintf("%.17g", x + 0) == x }
function whole(x) { return x ~ /^(0|-?[1-9][0-9]*)$/ }
function bad(column, x) {
  fail(where ": its " column " \047" esc(x) "\047 is not a number as quellform-flow writes it (17 significant digits; a number cut short is not)")
}
function all_empty(from, to,   i) {
  for (i = from; i <= to; i++) if ($i != "") return 0
  return 1
}
BEGIN {
  pi = atan2(0, -1)
  for (c = 1; c < 32; c++) ctl[sprintf("%c", c)] = sprintf("\\x%02x", c)
  ctl["\t"] = "\\t"; ctl["\r"] = "\\r"; ctl[sprintf("%c", 127)] = "\\x7f"
  split(shards, shard_of_file, " ")
  if (grid != "") {
    split(grid, axes, ",")
    n3 = read_axis(axes[1], c3_value, c3_index)
    n5 = read_axis(axes[2], c5_value, c5_index)
  }
}
FNR == 1 { file++; shard = shard_of_file[file] }
FNR <= above { next }
{
  where = "line " FNR " of \047" esc(FILENAME) "\047"
  if (NF != fields) fail(where " has " NF " fields, not the " fields " of an atlas row")
  # The fields from embeds on start one later in a table of files (member,file,sha256).
  e = files ? 4 : 3
  if (files) {
    if (!whole($1) || $1 ~ /^-/) bad("member", $1)
    if ($2 == "") fail(where ": its file is empty")
    if ($3 != "" && ($3 !~ /^[0-9a-f]+$/ || length($3) != 64)) fail(where ": its sha256 \047" esc($3) "\047 is not 64 hexadecimal digits")
  } else {
    if (!written($1)) bad("c3", $1)
    if (!written($2)) bad("c5", $2)
  }
  if ($e != "0" && $e != "1") fail(where ": its embeds \047" esc($e) "\047 is neither 0 nor 1")
  if ($e == "0") {
    if (!all_empty(e + 1, NF)) fail(where ": a member that does not embed has values")
  } else {
    if (!written($(e + 1))) bad("area0", $(e + 1))
    if (!written($(e + 2))) bad("t_extinct0", $(e + 2))
    if (!whole($(e + 3)) || $(e + 3) ~ /^-/) bad("commands", $(e + 3))
    # What a row says twice (as tools/flow/atlas_table.cpp reads it): a number cut short often
    # reads back as itself, since the 17th digit of a double is noise of a few units.
    if (sprintf("%.17g", ($(e + 1) + 0) / (8 * pi)) != $(e + 2))
      fail(where ": its t_extinct0 is not area0 / (8 pi): one of them was cut short or changed")
    if (steps != "" && $(e + 3) + 0 > steps + 0) fail(where ": its commands " $(e + 3) " are more than the " steps " allowed")
    if (!all_empty(e + 4, e + 6)) {
      if (!whole($(e + 4)) || $(e + 4) + 0 < 1) bad("first_fallback", $(e + 4))
      if (!written($(e + 5))) bad("t_fail", $(e + 5))
      if (!written($(e + 6))) bad("ratio", $(e + 6))
      if (sprintf("%.17g", ($(e + 5) + 0) / ($(e + 2) + 0)) != $(e + 6))
        fail(where ": its ratio is not t_fail / t_extinct0: one of them was cut short or changed")
      if ($(e + 4) != $(e + 3)) fail(where ": its commands are not its first_fallback, the command that fell back")
    } else if (steps != "" && until_round == "" && $(e + 3) != steps) {
      fail(where ": its commands " $(e + 3) " are not the " steps " a member that never fell back runs")
    }
    if (NF == e + 9 && !all_empty(e + 7, e + 9)) {
      if (!whole($(e + 7)) || $(e + 7) ~ /^-/) bad("commands_to_round", $(e + 7))
      if (!written($(e + 8))) bad("tau_round", $(e + 8))
      if (!written($(e + 9))) bad("t_real_round", $(e + 9))
    }
  }
  if (files) {
    # Members by their place in the list and by name: once each, in their shard, in order.
    if ($1 in named_as) fail(where ": the member " $1 " appears in more than one row")
    if ($2 in member_of) fail(where ": the file \047" esc($2) "\047 appears in more than one row (members " member_of[$2] " and " $1 ")")
    named_as[$1] = $2
    member_of[$2] = $1
    if ($1 % k != shard) fail(where " holds member " $1 ", a member of shard " $1 % k ", not of shard " shard)
    if (FNR > above + 1 && $1 + 0 != previous + k) fail(where " holds member " $1 " after member " previous ": the shard is not in the order of the list, or members are missing between them")
    if (FNR == above + 1 && $1 + 0 != shard) fail(where " holds member " $1 " first, where shard " shard " starts with member " shard)
    previous = $1 + 0
    if ($1 + 0 > last_member) last_member = $1 + 0
    rows++
    next
  }
  member = $1 "," $2
  if (member in seen) fail("the member c3,c5 = " member " appears in more than one row")
  seen[member] = 1
  rows++
  if (grid != "") {
    if (!($1 in c3_index) || !($2 in c5_index))
      fail(where " holds c3=" $1 ", c5=" $2 ", no member of the grid its first line names")
    index_now = c3_index[$1] * n5 + c5_index[$2]
    if (index_now % k != shard)
      fail(where " holds c3=" $1 ", c5=" $2 ", a member of shard " index_now % k ", not of shard " shard)
  }
}
END {
  if (failed) exit failed
  if (files) {
    # The members 0 .. the last, each in its shard: one missing between them is in no shard.
    named = ""; count = 0; tasks = ""
    for (i = 0; i < last_member; i++) {
      if (i in named_as) continue
      count++
      if (count <= 3) named = named (count > 1 ? ", " : "") i
      if (!((i % k) in task_named)) {
        task_named[i % k] = 1
        tasks = tasks (tasks == "" ? "" : ",") (i % k)
      }
    }
    if (count == 0) exit 0
    said = count " members of the list are in no shard: " named (count > 3 ? ", ..." : "") " (of the tasks " tasks ")"
    if (allow_missing == "") fail(said "; rerun those tasks, or join with --allow-missing")
    print me ": " said "; joined without them (--allow-missing)" > "/dev/stderr"
    exit 0
  }
  if (grid == "") exit failed
  total = n3 * n5
  if (rows == total) exit 0
  named = ""; count = 0; tasks = ""
  for (i = 0; i < total; i++) {
    m = c3_value[int(i / n5)] "," c5_value[i % n5]
    if (m in seen) continue
    count++
    if (count <= 3) named = named (count > 1 ? "; " : "") "c3=" c3_value[int(i / n5)] ", c5=" c5_value[i % n5]
    if (!((i % k) in task_named)) {
      task_named[i % k] = 1
      tasks = tasks (tasks == "" ? "" : ",") (i % k)
    }
  }
  said = count " of " total " members of the grid are in no shard: " named (count > 3 ? "; ..." : "") " (of the tasks " tasks ")"
  if (allow_missing == "") fail(said "; rerun those tasks, or join with --allow-missing")
  print me ": " said "; joined without them (--allow-missing)" > "/dev/stderr"
}' "${shard_paths[@]}" || exit 1

work=$(mktemp "$(dirname "$output")/.$(basename "$output").XXXXXX")
trap 'rm -f "$work"' EXIT
{
  [ -z "$made_by" ] || printf '%s\n' "$made_by"
  printf '%s\n' "$header"
  for shard in "${shard_paths[@]}"; do
    tail -n +$((lines_above + 1)) "$shard"
  done | if [ -n "$files" ]; then sort -t, -k1,1n; else sort -t, -k1,1g -k2,2g; fi
} > "$work"

chmod "$(printf '%o' $((0666 & ~$(umask))))" "$work"
mv -f "$work" "$output"
trap - EXIT
echo "$me: $(($(wc -l < "$output") - lines_above)) members from ${#present[@]} of $k shards in '$(shown "$output")'" >&2
