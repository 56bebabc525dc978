#!/usr/bin/env bash
# Makes the screenshots of docs/window.md, docs/images/surface.png, metric.png and curvature.png, with the
# real program in a private Xvfb server: a shape chosen by a left drag, flowed a few steps,
# turned with the trackball and lit by the swung spotlight; then the same state in the metric
# view; then the peanut c3 = 0.3, c5 = 0.1 flowed 40 steps with the curvature colours and the
# info overlay on.
#   scripts/screenshots.sh [BUILD_DIR]     (default build/release; built here if needed)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/release}

if [ "${QUELLFORM_SCREENSHOTS_INSIDE:-}" != 1 ]; then
  "$here/scripts/install-deps.sh" test
  if [ ! -x "$build/app/quellform" ]; then
    cmake --preset release -S "$here" >/dev/null
    cmake --build "$here/build/release" --target quellform --parallel "$(nproc)"
    build=$here/build/release
  fi
  QUELLFORM_SCREENSHOTS_INSIDE=1 exec "$here/scripts/with-xvfb.sh" "$0" "$build"
fi

out=$here/docs/images
mkdir -p "$out"
"$build/app/quellform" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
win=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quellform$' | tail -1)
# Without a window manager the window sits at the screen's corner, partly off screen.
xdotool windowmove "$win" 40 40
xdotool mousemove --window "$win" 400 400 windowfocus --sync "$win"

# Waits until the window shows a frame that differs from $1 (a file, or "") and stays the same
# for two captures in a row; leaves it in $2.
settle() {
  local previous=$1 target=$2 last="" now
  for _ in $(seq 1 200); do
    import -window "$win" -depth 8 ppm:"$target.tmp"
    now=$(md5sum <"$target.tmp")
    if [ "$now" = "$last" ] && { [ -z "$previous" ] || ! cmp -s "$target.tmp" "$previous"; }; then
      mv "$target.tmp" "$target"
      return 0
    fi
    last=$now
    sleep 0.1
  done
  echo "screenshots: the window did not settle" >&2
  exit 1
}

tmp=$(mktemp -d)
settle "" "$tmp/start.ppm"
# Shape choosing: 90 px right and 45 px down, c3 = 0.09, c5 = 0.045.
xdotool mousemove --window "$win" 300 300 mousedown 1 mousemove --window "$win" 330 315 \
  mousemove --window "$win" 360 330 mousemove --window "$win" 390 345 mouseup 1
settle "$tmp/start.ppm" "$tmp/shape.ppm"
# Twenty forward flow steps, a trackball turn of 0.5 radian towards the viewer's upper right,
# and the spotlight swung 40 degrees towards the viewer.
xdotool key --delay 5 $(printf 'Up %.0s' $(seq 1 20))
xdotool mousemove --window "$win" 400 400 mousedown 1 mousemove --window "$win" 460 355 \
  mousemove --window "$win" 520 310 mouseup 1
xdotool mousemove --window "$win" 400 400 mousedown 2 mousemove --window "$win" 320 400 mouseup 2
settle "$tmp/shape.ppm" "$tmp/surface.ppm"
xdotool key m
settle "$tmp/surface.ppm" "$tmp/metric.ppm"
# Back to the surface view and the starting shape, on to c3 = 0.3, c5 = 0.1 (210 px right, 55 px
# down, in steps of 15 px), 40 flow steps, the view reset, the spotlight swung towards the
# viewer, then the curvature colours and the info overlay.
xdotool key s n
drag="mousemove --window $win 200 300 mousedown 1"
for k in $(seq 1 14); do drag="$drag mousemove --window $win $((200 + 15 * k)) 300"; done
for k in 1 2 3 4 5; do drag="$drag mousemove --window $win 410 $((300 + 11 * k))"; done
xdotool $drag mouseup 1
xdotool key f
xdotool key --delay 5 $(printf 'Up %.0s' $(seq 1 40))
xdotool key r
xdotool mousemove --window "$win" 400 400 mousedown 2 mousemove --window "$win" 300 400 mouseup 2
xdotool key k i
settle "$tmp/metric.ppm" "$tmp/curvature.ppm"

convert "$tmp/surface.ppm" -strip "$out/surface.png"
convert "$tmp/metric.ppm" -strip "$out/metric.png"
convert "$tmp/curvature.ppm" -strip "$out/curvature.png"
rm -rf "$tmp"
echo "wrote $out/surface.png, $out/metric.png and $out/curvature.png" >&2
