#!/usr/bin/env bash
# Makes the research page's picture of the 3-sphere's neck pinch from quellform-flow's own output,
# drawn with gnuplot:
#   OUTDIR/three-sphere-pinch.png   neck^2 / (T - t) against the time left T - t (log scale) for
#                                   three dumbbells of the family, with the logarithmic law
#                                   2 (1 - 1 / (2 |ln (T - t)|)) that it approaches
#   OUTDIR/three-sphere-surgery.png the meridian slice (psi and -psi against s) of a lopsided
#                                   dumbbell when its neck reaches 0.05, and the two capped pieces
#                                   that --surgery 0.05 flows on (north from s = 0, south ending at
#                                   the whole's south pole)
#   OUTDIR/three-sphere-pinch-frames.png  the dumbbell c3 = 0.4 drawn by the tool itself, coloured
#                                   by its scalar curvature: a frame for each factor 10 by which the
#                                   time left to the pinch falls (--frames-every 24), side by side
#   OUTDIR/three-sphere-surgery-surface.png  the lopsided dumbbell's two pieces as --surgery 0.05
#                                   cut them, drawn by the tool (--picture --curvature)
# and leaves the tables in TABLES (default build/three-sphere, not committed). T is each run's
# reported end (the t_end_estimate of its last row, the state's t_end).
#
#   scripts/three-sphere-plots.sh [OUTDIR]      default OUTDIR: docs/images
# Environment: QUELLFORM_FLOW   the tool to use (default: scripts/flow-tool.sh builds it)
#              TABLES           where the CSV tables go
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/docs/images}
tables_dir=${TABLES:-$here/build/three-sphere}
mkdir -p "$out" "$tables_dir"
out=$(cd "$out" && pwd)
tables_dir=$(cd "$tables_dir" && pwd)

tool=$("$here/scripts/flow-tool.sh")
command -v gnuplot >/dev/null || { echo "three-sphere-plots.sh: needs gnuplot (gnuplot-nox)" >&2; exit 1; }
command -v python3 >/dev/null || { echo "three-sphere-plots.sh: needs python3" >&2; exit 1; }

for c3 in 0.3 0.4 0.5; do
  "$tool" --dimension 3 --c3 "$c3" >"$tables_dir/pinch-$c3.csv"
  # time left and neck^2 / time left, for every row with a neck, against the run's end
  awk -F, '
    NR == 1 { for (i = 1; i <= NF; ++i) c[$i] = i; next }
    { t[NR] = $c["t"]; neck[NR] = $c["neck"]; end = $c["t_end_estimate"]; last = NR }
    END {
      for (i = 2; i < last; ++i) {
        left = end - t[i]
        if (neck[i] != "" && left > 0) printf "%.17g %.17g\n", left, neck[i] * neck[i] / left
      }
    }' "$tables_dir/pinch-$c3.csv" >"$tables_dir/pinch-$c3.dat"
done

gnuplot <<GNUPLOT
set terminal pngcairo size 900,560 font 'DejaVu Sans,11'
set output '$out/three-sphere-pinch.png'
set title "The neck's pinch: neck^2 / (T - t) approaches 2 only logarithmically"
set xlabel 'time left T - t'
set ylabel 'neck^2 / (T - t)'
set logscale x
set format x '10^{%L}'
set xrange [*:*] reverse
set yrange [1.5:2.05]
set key bottom right
set grid
law(x) = 2 * (1 - 1 / (2 * abs(log(x))))
plot '$tables_dir/pinch-0.3.dat' using 1:2 with lines lw 2 title 'c3 = 0.3', \
     '$tables_dir/pinch-0.4.dat' using 1:2 with lines lw 2 title 'c3 = 0.4', \
     '$tables_dir/pinch-0.5.dat' using 1:2 with lines lw 2 title 'c3 = 0.5', \
     law(x) with lines dt 2 lw 2 lc rgb 'black' title '2 (1 - 1/(2 |ln (T - t)|))', \
     2 with lines lw 1 lc rgb 'gray40' title '2'
GNUPLOT
# The lopsided dumbbell psi = (sin phi + 0.35 sin 3phi) / 2.05 + 0.3 sin^3 phi cos phi at unit speed
# (h = 1), as a curve: its fat bulb at the end of smaller z, the north.
awk 'BEGIN {
  print "r,z"; pi = atan2(0, -1); n = 800; z = 0; previous = 0
  for (j = 0; j <= n; ++j) {
    phi = pi * j / n; s = sin(phi)
    r = (j == 0 || j == n) ? 0 : (s + 0.35 * sin(3 * phi)) / 2.05 + 0.3 * s * s * s * cos(phi)
    if (j > 0) { dr = r - previous; ds = pi / n; d = ds * ds - dr * dr; z += d > 0 ? sqrt(d) : 0 }
    previous = r
    printf "%.17g,%.17g\n", r, z
  }
}' >"$tables_dir/dumbbell.csv"
"$tool" --dimension 3 --profile "$tables_dir/dumbbell.csv" --surgery 0.05 --quiet \
  --state "$tables_dir/surgery.json"
python3 - "$tables_dir" <<'PY'
import json, sys
folder = sys.argv[1]
state = json.load(open(folder + "/surgery.json"))
def write(name, psi, length, offset):
    with open(folder + "/" + name + ".dat", "w") as f:
        for k, p in enumerate(psi):
            f.write("%.17g %.17g\n" % (offset + length * k / (len(psi) - 1), p))
write("whole", state["psi"], state["length"], 0)
north, south = state["pieces"]
write("north", north["start_psi"], north["start_length"], 0)
write("south", south["start_psi"], south["start_length"], state["length"] - south["start_length"])
PY

gnuplot <<GNUPLOT
set terminal pngcairo size 900,420 font 'DejaVu Sans,11'
set output '$out/three-sphere-surgery.png'
set title 'Surgery at a neck of radius 0.05: the slice of the whole and of its two capped pieces'
set xlabel 's, arc length from the north pole'
set ylabel 'psi'
set size ratio -1
set key outside right
set grid
plot '$tables_dir/whole.dat' using 1:2 with lines lw 5 lc rgb 'gray70' title 'at the cut', \
     '' using 1:(-\$2) with lines lw 5 lc rgb 'gray70' notitle, \
     '$tables_dir/north.dat' using 1:2 with lines lw 2 lc rgb '#1f77b4' title 'north piece', \
     '' using 1:(-\$2) with lines lw 2 lc rgb '#1f77b4' notitle, \
     '$tables_dir/south.dat' using 1:2 with lines lw 2 lc rgb '#d62728' title 'south piece', \
     '' using 1:(-\$2) with lines lw 2 lc rgb '#d62728' notitle
GNUPLOT
# The tool's own pictures: the pinch decade by decade, tiled into one strip by ffmpeg (which
# the tool's movies need too), and the pieces of the surgery.
command -v ffmpeg >/dev/null || { echo "three-sphere-plots.sh: needs ffmpeg" >&2; exit 1; }
rm -rf "$tables_dir/pinch-frames"
"$tool" --dimension 3 --c3 0.4 --quiet --curvature --size 300x300 \
  --frames-every 24 "$tables_dir/pinch-frames"
frames=$(find "$tables_dir/pinch-frames" -name 'frame-*.png' | wc -l)
ffmpeg -loglevel error -y -i "$tables_dir/pinch-frames/frame-%06d.png" \
  -vf "tile=${frames}x1" -frames:v 1 "$out/three-sphere-pinch-frames.png"
"$tool" --dimension 3 --profile "$tables_dir/dumbbell.csv" --surgery 0.05 --quiet --curvature \
  --size 480x600 --picture "$out/three-sphere-surgery-surface.png"
echo "wrote $out/three-sphere-{pinch,surgery,pinch-frames,surgery-surface}.png" >&2
