#!/usr/bin/env bash
# Makes the pictures of the README's section on starting shapes from quellform-flow's own
# output, drawn with gnuplot:
#   OUTDIR/shapes-egg.png        the lopsided egg (a file) at its start, as the window shows it
#   OUTDIR/shapes-lobes.png      the three-lobed member of the widened family at its start
#   OUTDIR/shapes-roundness.png  roundness against tau under the normalized flow (log scale)
#   OUTDIR/shapes-entropy.png    Hamilton's entropy against tau: its distance from its value at the end
#                                (log scale; the entropy is defined once K > 0 everywhere)
#   OUTDIR/shapes-chart.png      the tool's own --chart of 2,000 normalized commands of both
# prints the README's figures of both runs on standard output, and leaves the tables (and the
# egg's curve, egg.csv) in TABLES (default build/shapes, not committed).
#
#   scripts/shape-plots.sh [OUTDIR]      default OUTDIR: docs/images
# Environment: QUELLFORM_FLOW   the tool to use (default: scripts/flow-tool.sh builds it)
#              TABLES           where the CSV tables go
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/docs/images}
tables_dir=${TABLES:-$here/build/shapes}
mkdir -p "$out" "$tables_dir"
out=$(cd "$out" && pwd)
tables_dir=$(cd "$tables_dir" && pwd)

tool=$("$here/scripts/flow-tool.sh")
command -v gnuplot >/dev/null || { echo "shape-plots.sh: needs gnuplot (gnuplot-nox)" >&2; exit 1; }

# The egg: distance 1 + 0.3 cos u from its centre at the polar angle u, 1001 points from the
# bottom pole (u = 0) to the top one, the ends exactly on the axis.
egg=$tables_dir/egg.csv
awk 'BEGIN {
  print "r,z"; pi = atan2(0, -1); n = 1000
  for (i = 0; i <= n; ++i) {
    u = pi * i / n; rho = 1 + 0.3 * cos(u)
    r = (i == 0 || i == n) ? 0 : rho * sin(u)
    printf "%.17g,%.17g\n", r, -rho * cos(u)
  }
}' >"$egg"
lobes=c3=0.1,c5=0.4,c9=0.05

# 20,000 normalized commands each: the whole table, and every 20th row of it for the pictures.
# (A run from a curve names it on a first line before the header, which the awk and gnuplot
# readers below, taking the first line for the header, are spared.)
"$tool" --profile "$egg" --steps 20000 --normalized | sed '1{/^# /d}' >"$tables_dir/egg-full.csv"
"$tool" --shape "$lobes" --steps 20000 --normalized >"$tables_dir/lobes-full.csv"
for shape in egg lobes; do
  awk -F, 'NR == 1 || (NR - 2) % 20 == 0' "$tables_dir/$shape-full.csv" >"$tables_dir/$shape-flow.csv"
done

# The README's figures, from the whole tables: fallbacks, the worst distance of the total
# curvature from 4 pi, the largest rise of the entropy from one command to the next and above its
# running minimum (relative), the least roundness, tau at which the roundness first falls below
# 1e-4, and t_real over the extinction time A(0) / (8 pi).
for shape in egg lobes; do
  awk -F, -v shape="$shape" '
    NR == 1 { for (i = 1; i <= NF; ++i) c[$i] = i; pi = atan2(0, -1); next }
    {
      ++n
      if ($c["outcome"] == "fallback") ++fallbacks
      d = $c["total_curvature"] - 4 * pi; if (d < 0) d = -d; if (d > worst_total) worst_total = d
      s = $c["entropy"]
      if (s != "") {
        if (last != "" && (s - last) / last > worst_step) worst_step = (s - last) / last
        if (low == "" || s < low) low = s
        if ((s - low) / low > worst_rise) worst_rise = (s - low) / low
        last = s
      }
      if (n == 1) area0 = $c["area"]
      r = $c["roundness"] + 0; if (n == 1 || r < least) least = r
      if (round_tau == "" && r < 1e-4) round_tau = $c["tau"]
      t_real = $c["t_real"]
    }
    END {
      printf "%s: %d rows, %d fallbacks, worst |total_curvature - 4 pi| %.3g, largest entropy rise %.2g per command and %.2g above its minimum (relative), least roundness %.3g, tau to roundness < 1e-4 %.3g, t_real / (A(0)/(8 pi)) %.4f\n", shape, n, fallbacks, worst_total, worst_step, worst_rise, least, round_tau, t_real / (area0 / (8 * pi))
    }' "$tables_dir/$shape-full.csv"
done

# The starting shapes, as the window shows them.
"$tool" --profile "$egg" --picture "$out/shapes-egg.png" --size 400x400 --quiet
"$tool" --shape "$lobes" --picture "$out/shapes-lobes.png" --size 400x400 --quiet

# The value of the column named $2 in the last row of the table $1.
last_value() {
  awk -F, -v name="$2" 'NR == 1 { for (i = 1; i <= NF; ++i) if ($i == name) c = i; next }
                        { v = $c } END { print v }' "$1"
}
egg_end=$(last_value "$tables_dir/egg-flow.csv" entropy)
lobes_end=$(last_value "$tables_dir/lobes-flow.csv" entropy)

gnuplot <<GNUPLOT
set terminal pngcairo size 900,560 font 'DejaVu Sans,11'
set output '$out/shapes-roundness.png'
set key top right
set datafile separator ','
set logscale y
set format y '10^{%L}'
set xlabel 'normalized time {/Symbol t}'
set ylabel 'roundness (k_{max} - k_{min}) area / 4{/Symbol p}'
set title 'Under the normalized flow both shapes become round'
set grid
plot '$tables_dir/egg-flow.csv' using (column("tau")):(column("roundness")) with lines lw 2 title 'egg (lopsided, general path)', \
     '$tables_dir/lobes-flow.csv' using (column("tau")):(column("roundness")) with lines lw 2 title 'three lobes ($lobes)'

set output '$out/shapes-entropy.png'
set ylabel "|entropy - its value at the end|"
set title "Hamilton's entropy {/Symbol \\362} R log(R A) dA never increases"
egg_end = $egg_end
lobes_end = $lobes_end
plot '$tables_dir/egg-flow.csv' using (column("tau")):(abs(column("entropy") - egg_end)) with lines lw 2 title 'egg', \
     '$tables_dir/lobes-flow.csv' using (column("tau")):(abs(column("entropy") - lobes_end)) with lines lw 2 title 'three lobes'
GNUPLOT
# The tool's own chart of the first 2,000 commands, as docs/research.md's commands draw it.
mkdir -p "$tables_dir/chart"
"$tool" --profile "$egg" --steps 2000 --normalized >"$tables_dir/chart/egg.csv"
"$tool" --shape "$lobes" --steps 2000 --normalized >"$tables_dir/chart/lobes.csv"
"$tool" --chart "$out/shapes-chart.png" "$tables_dir/chart/egg.csv" "$tables_dir/chart/lobes.csv"
echo "wrote $out/shapes-{egg,lobes,roundness,entropy,chart}.png" >&2
