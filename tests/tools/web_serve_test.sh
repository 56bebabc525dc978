#!/usr/bin/env bash
# scripts/web.sh --serve PORT checks its port before it builds anything: a number from 1 to 65535
# (status 2 otherwise), free on 127.0.0.1 (one line and status 1 when it is taken). The script is
# run from a copy in a scratch tree of its own, so that a check that let a bad port through would
# only fail there, at the build, and never touch the project's build/web.
#   web_serve_test.sh SCRIPTS_DIR
set -euo pipefail
scripts=$1
tmp=$(mktemp -d)
holder=
cleanup() {
  [ -z "$holder" ] || kill "$holder" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
mkdir -p "$tmp/tree/scripts"
cp "$scripts/web.sh" "$scripts/build-jobs.sh" "$tmp/tree/scripts/"

run() {  # PORT: runs the copy, status into $status, standard error into $tmp/err
  status=0
  timeout 20 bash "$tmp/tree/scripts/web.sh" --serve "$1" >"$tmp/out" 2>"$tmp/err" || status=$?
}

for port in 0 65536 99999 00080 8o80 -1 "" 18446744073709551617 123456789012345678901; do
  run "$port"
  [ "$status" -eq 2 ] || fail "port '$port': status $status, not 2: $(cat "$tmp/err")"
  [ "$(wc -l <"$tmp/err")" -eq 1 ] || fail "port '$port': not one line: $(cat "$tmp/err")"
  grep -q "from 1 to 65535" "$tmp/err" || fail "port '$port': $(cat "$tmp/err")"
done

# A port held by a listening socket of our own.
python3 - "$tmp/port" <<'PY' &
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(1)
with open(sys.argv[1] + ".part", "w") as f:
    f.write(str(s.getsockname()[1]))
import os
os.rename(sys.argv[1] + ".part", sys.argv[1])
time.sleep(60)
PY
holder=$!
for _ in $(seq 100); do [ -s "$tmp/port" ] && break; sleep 0.1; done
[ -s "$tmp/port" ] || fail "no port could be held for the test"
taken=$(cat "$tmp/port")
run "$taken"
[ "$status" -eq 1 ] || fail "taken port $taken: status $status, not 1: $(cat "$tmp/err")"
[ "$(wc -l <"$tmp/err")" -eq 1 ] || fail "taken port $taken: not one line: $(cat "$tmp/err")"
grep -q "port $taken on 127.0.0.1 cannot be served (Address already in use); nothing was built" \
  "$tmp/err" || fail "taken port $taken: $(cat "$tmp/err")"
[ ! -e "$tmp/tree/build" ] || fail "taken port $taken: the build began"

# Once the holder has gone the same port passes the check, and the copy goes on to build (which
# fails in the scratch tree: no emscripten set up there, no presets).
kill "$holder"; wait "$holder" 2>/dev/null || true; holder=
run "$taken"
if grep -q "cannot be served\|from 1 to 65535" "$tmp/err"; then
  fail "free port $taken refused: $(cat "$tmp/err")"
fi
echo "web.sh --serve: bad and taken ports refused before building"
