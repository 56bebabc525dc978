#!/usr/bin/env bash
# Runs a command with DISPLAY pointing at a fresh Xvfb server, and stops the server afterwards.
# The command's exit status is passed on.
#   scripts/with-xvfb.sh COMMAND [ARG...]
#
# The server picks its own free display number and tells it through -displayfd once it listens,
# so any number of these can start at the same moment without two of them taking the same number
# (checking for lock files first and starting the server afterwards leaves a window in which
# another run takes the number).
set -euo pipefail

work=$(mktemp -d "${TMPDIR:-/tmp}/with-xvfb.XXXXXX")
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# File descriptor 3 is where Xvfb writes the display number (followed by a newline) when ready.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp +extension GLX +render -noreset \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!

display=
for _ in $(seq 1 300); do
  if grep -q '^[0-9][0-9]*$' "$work/display" 2>/dev/null; then
    display=$(head -n 1 "$work/display")
    break
  fi
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "with-xvfb: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
[ -n "$display" ] || { echo "with-xvfb: Xvfb gave no display number within 30 s" >&2; exit 1; }

export DISPLAY=":$display"
status=0
"$@" || status=$?
exit "$status"
