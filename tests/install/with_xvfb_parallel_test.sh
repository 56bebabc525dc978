#!/usr/bin/env bash
# Test runs started at the same moment each get an X server of their own: N copies of
# scripts/with-xvfb.sh start together, each runs an X client that waits until all N are up at
# once (so the servers certainly overlap in time), and every one must succeed on its own display.
#   with_xvfb_parallel_test.sh SCRIPTS_DIR [N]
set -euo pipefail
scripts=$1
n=${2:-4}
work=$(mktemp -d "${TMPDIR:-/tmp}/qf-xvfb-parallel.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# The client: asks its server about itself (xdpyinfo), says which display it got, then waits for
# the other N - 1 to say the same, and asks its server once more.
# shellcheck disable=SC2016 # expanded by the client's own shell
client='set -eu
xdpyinfo > /dev/null
echo "$DISPLAY" > "$1/display-$2"
for _ in $(seq 1 600); do
  [ "$(ls "$1" | grep -c "^display-")" -ge "$3" ] && exec xdpyinfo > /dev/null
  sleep 0.05
done
echo "run $2: the other runs never came up" >&2
exit 1'

for i in $(seq 1 "$n"); do
  "$scripts/with-xvfb.sh" bash -c "$client" client "$work" "$i" "$n" 2> "$work/err-$i" &
  pids+=($!)
done
failures=0
for i in $(seq 1 "$n"); do
  if ! wait "${pids[$((i - 1))]}"; then
    echo "FAIL: run $i failed: $(cat "$work/err-$i")" >&2
    failures=$((failures + 1))
  fi
done
pids=()
displays=$(cat "$work"/display-* 2>/dev/null | sort)
distinct=$(sort -u <<<"$displays" | grep -c . || true)
[ "$distinct" -eq "$n" ] || {
  echo "FAIL: $n runs, $distinct different displays: $(tr '\n' ' ' <<<"$displays")" >&2
  failures=$((failures + 1))
}
[ "$failures" -eq 0 ] || exit 1
echo "$n runs at once on the displays $(tr '\n' ' ' <<<"$displays")"
