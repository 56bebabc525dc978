#!/usr/bin/env bash
# The time of one flow command on the desktop, in the browser build under node and in headless
# Chromium, side by side: ROUNDS rounds of 500 commands each (web/flow_speed.cpp), the three
# taken in turn three times, so that a change in the machine's load touches all three alike.
#   scripts/web-speed.sh [ROUNDS]     (default 40; needs build/release and scripts/web.sh first)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-40}
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
for _ in 1 2 3; do
  echo "desktop:  $("$here/build/release/web/quellform-flow-speed" "$rounds")"
  echo "node:     $(node --no-experimental-fetch "$here/build/web/web/quellform-flow-speed.js" "$rounds")"
  /usr/bin/python3 - "$here" "$rounds" <<'PY'
import sys, time
sys.path.insert(0, sys.argv[1] + "/tests/web")
from page_test import browser, served
with served(sys.argv[1] + "/build/web/bench") as url:
    driver = browser("/tmp")
    try:
        driver.get(url + "bench.html?rounds=" + sys.argv[2])
        result = None
        for _ in range(1200):
            result = driver.execute_script("return window.bench_result || null")
            if result:
                break
            time.sleep(0.1)
        print("chromium: " + (result or "no result"))
    finally:
        driver.quit()
PY
done
