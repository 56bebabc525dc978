#!/usr/bin/env bash
# Runs a command with DISPLAY pointing at a fresh Xvfb server on a free display number, and stops
# the server afterwards. The command's exit status is passed on.
#   scripts/with-xvfb.sh COMMAND [ARG...]
set -euo pipefail

display=
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X${n}-lock" ] && [ ! -e "/tmp/.X11-unix/X${n}" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "with-xvfb: no free X display between :90 and :140" >&2; exit 1; }

Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp +extension GLX +render -noreset \
  >"/tmp/xvfb-$display.log" 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true' EXIT

for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X${display}" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "/tmp/xvfb-$display.log" >&2; exit 1; }
  sleep 0.1
done
export DISPLAY=":$display"
"$@"
