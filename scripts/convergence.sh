#!/usr/bin/env bash
# A convergence study of one shape: runs it at three grids and at three steps with quellform-flow
# and prints the observed orders in space and in time of the area, the roundness and h at the
# equator at a fixed flow time t (with --normalized: at a fixed normalized time tau), with the
# Richardson estimate of each from the finest two runs.
#
#   scripts/convergence.sh [--at X] [--grids N1,N2,N3] [--dts D1,D2,D3] [--time-grid N]
#                          SHAPE-OPTIONS...
#
# SHAPE-OPTIONS are the tool's own: --c3 A --c5 B, --shape ..., --profile FILE, --normalized.
#   --at X         the t (or, with --normalized, the tau) at which the runs are compared
#                  (default 0.08; the plain flow needs X a multiple of 4 times every step)
#   --grids LIST   the grids of the study in space, coarse to fine, at the finest step
#                  (default 399,795,1587: 396, 792 and 1584 intervals from pole to pole, so the
#                  spacing halves exactly)
#   --dts LIST     the steps of the study in time, large to small, at --time-grid
#                  (default 1e-4,5e-5,2.5e-5: the tool's step and two halvings; larger steps
#                  are not yet in the range where the error falls like a power of the step)
#   --time-grid N  the grid of the study in time (default 801, the tool's own)
# Environment: QUELLFORM_FLOW  the tool to use (default: scripts/flow-tool.sh builds it)
#
# For a quantity f computed with spacings s1 > s2 > s3 (grid spacings pi / (N - 3), or steps),
# f(s) = f* + C s^p is fitted to the three values: p is the observed order, the root of
#   (f1 - f2) / (f2 - f3) = (s1^p - s2^p) / (s2^p - s3^p)
# (p = log2 of the ratio of successive differences when every spacing halves), and
# f* = f3 - (f2 - f3) s3^p / (s2^p - s3^p) the Richardson estimate. Where the differences are
# not of one sign, or too small to tell from rounding, there is no such fit and the line says so
# with "-"; the column "change" is |f3 - f2| either way, the size of the last refinement's
# effect, a rough error bar of the finest run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

at=0.08
grids=399,795,1587
dts=1e-4,5e-5,2.5e-5
time_grid=801
shape=()
normalized=0
usage() {
  echo "usage: scripts/convergence.sh [--at X] [--grids N1,N2,N3] [--dts D1,D2,D3]" \
    "[--time-grid N] SHAPE-OPTIONS..." >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
    --at | --grids | --dts | --time-grid)
      [ $# -ge 2 ] || usage
      case "$1" in
        --at) at=$2 ;;
        --grids) grids=$2 ;;
        --dts) dts=$2 ;;
        --time-grid) time_grid=$2 ;;
      esac
      shift 2 ;;
    --steps | --grid | --dt | --backward | --quiet | --state | --atlas | --chart)
      echo "convergence.sh: $1 is the study's to choose; give only the shape" >&2
      exit 2 ;;
    --normalized) normalized=1; shape+=("$1"); shift ;;
    -h | --help) sed -n '2,26p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) shape+=("$1"); shift ;;
  esac
done
IFS=, read -ra grid_list <<<"$grids"
IFS=, read -ra dt_list <<<"$dts"
[ "${#grid_list[@]}" -eq 3 ] && [ "${#dt_list[@]}" -eq 3 ] || {
  echo "convergence.sh: --grids and --dts take three values each" >&2
  exit 2
}

tool=$("$here/scripts/flow-tool.sh")
# The help is read whole first: grep -q stops at the first match, and the tool, still writing,
# would take a SIGPIPE that pipefail reports as the pipeline failing.
help_text=$("$tool" --help)
if ! grep -q -- '--grid' <<<"$help_text"; then
  echo "convergence.sh: $tool has no --grid and --dt options" >&2
  exit 3
fi

work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

# One run at grid $1 and step $2, reduced to one line: "area roundness h" at the study's t (or
# tau). The plain flow runs exactly the commands that reach t; the normalized flow runs until tau
# passes X and the values are interpolated there (cubic through the four rows around X, whose
# own error, of the fourth order in the step of tau, lies far below the first-order one).
measure() {
  local grid=$1 dt=$2 table=$work/run-$1-$2.csv commands
  if [ "$normalized" -eq 0 ]; then
    commands=$(awk -v t="$at" -v dt="$dt" 'BEGIN {
      n = t / (4 * dt); k = int(n + 0.5)
      d = k - n; if (d < 0) d = -d
      print (k >= 1 && d < 1e-9 * n) ? k : -1 }')
    if [ "$commands" -lt 0 ]; then
      echo "convergence.sh: t = $at is not a multiple of 4 dt = 4 x $dt" >&2
      exit 2
    fi
  else
    # tau grows by 4 dt 4 pi / area a command and the area is kept: the start's area says how
    # many commands pass X, with a few to spare for the interpolation.
    "$tool" "${shape[@]}" --grid "$grid" --dt "$dt" --steps 0 >"$table"
    commands=$(awk -F, -v tau="$at" -v dt="$dt" '/^#/ { next } !a {
        for (i = 1; i <= NF; ++i) if ($i == "area") a = i
        next
      } { print int(tau * $a / (16 * atan2(0, -1) * dt)) + 4; exit }' "$table")
  fi
  "$tool" "${shape[@]}" --grid "$grid" --dt "$dt" --steps "$commands" >"$table"
  awk -F, -v at="$at" -v normalized="$normalized" -v what="grid $grid, dt $dt" '
    /^#/ { next }  # the line that names the curve of a run from one
    !clock {
      for (i = 1; i <= NF; ++i) column[$i] = i
      clock = normalized ? column["tau"] : column["t"]
      next
    }
    $column["outcome"] == "fallback" {
      printf "convergence.sh: the flow fell back (command %s, %s) before it reached %s; " \
        "compare at an earlier --at\n", $1, what, at > "/dev/stderr"
      failed = 1; exit 1
    }
    {
      ++n
      c[n] = $clock; a[n] = $column["area"]; r[n] = $column["roundness"]; e[n] = $column["h"]
    }
    END {
      if (failed) exit 1
      if (!normalized) { printf "%.17g %.17g %.17g\n", a[n], r[n], e[n]; exit 0 }
      for (k = 1; k <= n && c[k] < at; ++k) {}
      if (k > n) { print "convergence.sh: tau stayed below " at > "/dev/stderr"; exit 1 }
      lo = k - 2; if (lo < 1) lo = 1; if (lo + 3 > n) lo = n - 3
      va = 0; vr = 0; ve = 0
      for (i = lo; i <= lo + 3; ++i) {
        w = 1
        for (j = lo; j <= lo + 3; ++j) if (j != i) w *= (at - c[j]) / (c[i] - c[j])
        va += w * a[i]; vr += w * r[i]; ve += w * e[i]
      }
      printf "%.17g %.17g %.17g\n", va, vr, ve
    }' "$table"
}

space_values=()
for grid in "${grid_list[@]}"; do
  space_values+=("$(measure "$grid" "${dt_list[2]}")")
done
time_values=()
for dt in "${dt_list[@]}"; do
  time_values+=("$(measure "$time_grid" "$dt")")
done

clock=$([ "$normalized" -eq 1 ] && echo tau || echo t)
echo "Convergence of quellform-flow ${shape[*]} at $clock = $at"
# The table of one study: $1 its title, $2 the heading of a run, $3..$5 the spacings, then the
# three runs' lines of values.
report() {
  awk -v title="$1" -v head="$2" -v s1="$3" -v s2="$4" -v s3="$5" \
      -v v1="$6" -v v2="$7" -v v3="$8" -v runs="$9" '
    # (s1^p - s2^p) / (s2^p - s3^p) - q: rises with p for s1 > s2 > s3.
    function gap(p, q) { return (s1 ^ p - s2 ^ p) / (s2 ^ p - s3 ^ p) - q }
    function order(f1, f2, f3,    q, lo, hi, mid, i, scale) {
      scale = f3 < 0 ? -f3 : f3
      if (f1 == f2 || f2 == f3) return "none"
      d = f2 - f3; if (d < 0) d = -d
      if (d < 1e-13 * scale) return "none"  # the runs agree to rounding
      q = (f1 - f2) / (f2 - f3)
      if (q <= 0) return "none"
      lo = 0.01; hi = 12
      if (gap(lo, q) > 0 || gap(hi, q) < 0) return "none"
      for (i = 0; i < 200; ++i) { mid = (lo + hi) / 2; if (gap(mid, q) < 0) lo = mid; else hi = mid }
      return (lo + hi) / 2
    }
    BEGIN {
      split(v1, a, " "); split(v2, b, " "); split(v3, c, " "); split(runs, name, " ")
      split("area roundness h", quantity, " ")
      print ""
      print title
      printf "%-10s %19s %19s %19s %9s %6s %19s\n", "", head name[1], head name[2], head name[3],
        "change", "order", "Richardson"
      for (k = 1; k <= 3; ++k) {
        p = order(a[k], b[k], c[k])
        if (p == "none") { ps = "-"; rs = "-" }
        else {
          ps = sprintf("%.2f", p)
          rs = sprintf("%.12g", c[k] - (b[k] - c[k]) * s3 ^ p / (s2 ^ p - s3 ^ p))
        }
        change = c[k] - b[k]; if (change < 0) change = -change
        printf "%-10s %19.12g %19.12g %19.12g %9.2e %6s %19s\n", quantity[k], a[k], b[k], c[k],
          change, ps, rs
      }
    }'
}
# The grid's spacing in phi: the poles at indices 1 and N - 2, N - 3 intervals between them.
spacing() { awk -v n="$1" 'BEGIN { printf "%.17g", atan2(0, -1) / (n - 3) }'; }
report "Space: grids ${grid_list[*]} at dt = ${dt_list[2]}" "N=" \
  "$(spacing "${grid_list[0]}")" "$(spacing "${grid_list[1]}")" "$(spacing "${grid_list[2]}")" \
  "${space_values[0]}" "${space_values[1]}" "${space_values[2]}" "${grid_list[*]}"
report "Time: steps ${dt_list[*]} at grid $time_grid" "dt=" \
  "${dt_list[0]}" "${dt_list[1]}" "${dt_list[2]}" \
  "${time_values[0]}" "${time_values[1]}" "${time_values[2]}" "${dt_list[*]}"
