#!/usr/bin/env bash
# Makes the two pictures of docs/research.md's atlas and curvature sections from quellform-flow's own
# output, with the tool's own Cairo drawing:
#   OUTDIR/flow-shapes.png  area, roundness and t_extinct against flow time for a few shapes
#   OUTDIR/atlas-ratio.png  the atlas heat map of t_fail / t_extinct0 over (c3, c5)
# and leaves the tables they were drawn from in TABLES (default build/research, not committed).
#
#   scripts/research-plots.sh [OUTDIR]      default OUTDIR: docs/images
# Environment: QUELLFORM_FLOW   the tool to use (default: scripts/flow-tool.sh builds it)
#              JOBS             worker processes for the atlas (default: all cores)
#              TABLES           where the CSV tables go
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/docs/images}
tables_dir=${TABLES:-$here/build/research}
mkdir -p "$out" "$tables_dir"

tool=$("$here/scripts/flow-tool.sh")

# A few members of the family: the round sphere, the peanut with a negative waist, a thin waist,
# a shape with strong fifth harmonic, and one on the lower edge of the embeddable region. Each is
# flowed forward until past its first fallback (which comes shortly before extinction).
tables=()
for shape in "0 0" "0.3 0.1" "0.8 0" "0 0.4" "0.6 -0.1"; do
  read -r a b <<<"$shape"
  table="$tables_dir/c3=$a c5=$b.csv"
  "$tool" --c3 "$a" --c5 "$b" --steps 1300 >"$table"
  tables+=("$table")
done
"$tool" --chart "$out/flow-shapes.png" "${tables[@]}"
echo "wrote $out/flow-shapes.png" >&2

# The atlas: c3 in [-0.5, 1.5] and c5 in [-0.5, 0.5] at step 0.02, 3000 commands each.
jobs=()
[ -n "${JOBS:-}" ] && jobs=(--jobs "$JOBS")
start=$(date +%s%N)
"$tool" --atlas=-0.5:1.5:101,-0.5:0.5:51 --steps 3000 "${jobs[@]}" \
  --plot "$out/atlas-ratio.png" >"$tables_dir/atlas.csv"
ms=$((($(date +%s%N) - start) / 1000000))
echo "wrote $out/atlas-ratio.png (atlas of 5151 members in $((ms / 1000)).$(printf %03d $((ms % 1000))) s)" >&2
