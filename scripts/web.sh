#!/usr/bin/env bash
# Builds the browser build into build/web/site/ (index.html and what it loads: a static site that
# any web server can host), installing Debian's emscripten first if it is missing.
#   scripts/web.sh               build the site
#   scripts/web.sh --serve PORT  build it, then serve it (gzipped) on http://127.0.0.1:PORT/
#   QUELLFORM_JOBS               compile jobs of the build (default: the number of CPUs, nproc)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
port=""
case "${1:-}" in
  "") ;;
  --serve)
    port=${2:-}
    # At most five digits before the shell compares it: a longer number wraps around in bash's
    # arithmetic and would pass.
    if ! [[ "$port" =~ ^[1-9][0-9]{0,4}$ ]] || [ "$port" -gt 65535 ]; then
      echo "web.sh: --serve needs a port number from 1 to 65535" >&2
      exit 2
    fi ;;
  -h|--help)
    sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'
    exit 0 ;;
  *) echo "usage: $0 [--serve PORT]" >&2; exit 2 ;;
esac
. "$here/scripts/build-jobs.sh"

# The server binds 127.0.0.1:PORT with SO_REUSEADDR, as http.server does, so a port only in
# TIME_WAIT counts as free. Asked before building: a rebuild would remove the site that whatever
# holds the port may be serving.
port_taken() {
  python3 - "$1" <<'PY'
import socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
try:
    s.bind(("127.0.0.1", int(sys.argv[1])))
except OSError as e:
    print(e.strerror)
    sys.exit(0)
sys.exit(1)
PY
}
if [ -n "$port" ] && why=$(port_taken "$port"); then
  echo "web.sh: port $port on 127.0.0.1 cannot be served ($why); nothing was built" >&2
  exit 1
fi

command -v emcc >/dev/null 2>&1 || "$here/scripts/install-deps.sh" web
# Debian's emscripten runs its tools with node and needs Debian's own node modules, which another
# node first on PATH would not find by itself. (Its library cache is prebuilt: EM_CACHE stays
# unset.)
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

cmake --preset web -S "$here" >/dev/null
cmake --build "$here/build/web" --parallel "$jobs" --target quellform-page quellform-flow-speed-web

site="$here/build/web/site"
rm -rf "$site"
mkdir -p "$site"
cp "$here/web/site/index.html" "$here/web/site/quellform.css" "$here/web/site/quellform-ui.js" \
   "$here/web/site/quellform-links.js" \
   "$here/web/site/quellform-controls.js" \
   "$here/build/web/web/quellform-page.js" "$here/build/web/web/quellform-page.wasm" "$site/"
# The page's icons: the program's own (packaging/icons).
cp "$here/packaging/icons/quellform-48.png" "$here/packaging/icons/quellform-128.png" "$site/"
# The overlay's font, the desktop's own file (fonts-dejavu-core), with its licence beside it.
font=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
[ -r "$font" ] || "$here/scripts/install-deps.sh" web
[ -r "$font" ] || { echo "web.sh: the font $font is missing (fonts-dejavu-core)" >&2; exit 1; }
cp "$font" "$site/DejaVuSansMono.ttf"
cp /usr/share/doc/fonts-dejavu-core/copyright "$site/DejaVuSansMono-LICENSE.txt"
# The speed measurement page (scripts/web-speed.sh), beside the site, not part of it.
mkdir -p "$here/build/web/bench"
cp "$here/web/site-bench/bench.html" "$here/build/web/web/quellform-flow-speed-web.js" \
   "$here/build/web/web/quellform-flow-speed-web.wasm" "$here/build/web/bench/"
echo "site: $site ($(cat "$site"/* | gzip -9 | wc -c) bytes gzipped)" >&2

if [ -n "$port" ]; then
  echo "serving on http://127.0.0.1:$port/ (Ctrl-C stops)" >&2
  # A port taken since the check above: one line, not http.server's traceback.
  exec python3 "$here/scripts/serve-site.py" "$site" "$port"
fi
