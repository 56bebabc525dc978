#!/usr/bin/env bash
# render/ over the fixed-function layer (gl_layer/, in an OpenGL ES 3 context, as the browser
# draws) against render/ over Mesa's fixed-function pipeline (the batch tool's picture, which
# equals the window's): the same state and view, the pictures compared pixel for pixel. On Mesa
# both rasterise alike, so at most 64 of the 640,000 pixels may differ at all (the rounding of a
# few points and edge pixels; measured: 1 or 2 in the surface views, 31 in the metric view).
#   tests/web/layer_matches_fixed_function.sh LAYER_PICTURE QUELLFORM_FLOW
set -euo pipefail
layer=$1
tool=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
# c3 c5 commands view colours
cases=("0 0 0 surface plain" "0.3 0.1 40 surface plain" "0.3 0.1 40 surface curvature"
       "0.3 0.1 40 metric plain" "0.09 0.045 200 surface curvature" "0.3 0.1 40 surface info"
       "0.3 0.1 40 metric info")
for c in "${cases[@]}"; do
  read -r c3 c5 n view colours <<<"$c"
  "$layer" "$c3" "$c5" "$n" "$view" "$colours" "$work/layer.png"
  extra=(--view "$view")
  [ "$colours" = curvature ] && extra+=(--curvature)
  [ "$colours" = info ] && extra+=(--overlay)
  "$tool" --c3 "$c3" --c5 "$c5" --steps "$n" --quiet --picture "$work/fixed.png" "${extra[@]}"
  differing=$(compare -metric AE "$work/layer.png" "$work/fixed.png" null: 2>&1 || true)
  if ! [[ "$differing" =~ ^[0-9]+$ ]] || [ "$differing" -gt 64 ]; then
    echo "FAIL: $c: $differing pixels differ" >&2
    failed=1
  else
    echo "$c: $differing pixels differ"
  fi
done
exit $failed
