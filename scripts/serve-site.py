#!/usr/bin/env python3
"""Serves a built site (scripts/web.sh --serve) on 127.0.0.1 until stopped, with the text, the
module and the font gzipped for a browser that accepts it, as a course site's server would send
them; the icons, PNG already, go out as they are. Python's own library only.

    serve-site.py SITE PORT"""

import functools
import gzip
import http.server
import io
import os
import sys

# The files sent compressed, by their ending; each is compressed once and kept with its
# modification time.
COMPRESSED = {".html", ".css", ".js", ".wasm", ".ttf", ".txt"}


class Handler(http.server.SimpleHTTPRequestHandler):
    kept = {}

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        accepts = "gzip" in self.headers.get("Accept-Encoding", "")
        if not accepts or os.path.splitext(path)[1] not in COMPRESSED or not os.path.isfile(path):
            return super().send_head()
        stamp = os.stat(path).st_mtime_ns
        if self.kept.get(path, (None,))[0] != stamp:
            with open(path, "rb") as f:
                self.kept[path] = (stamp, gzip.compress(f.read(), 9, mtime=0))
        body = self.kept[path][1]
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Vary", "Accept-Encoding")
        self.end_headers()
        return io.BytesIO(body)


def main():
    site, port = sys.argv[1], int(sys.argv[2])
    try:
        server = http.server.ThreadingHTTPServer(
            ("127.0.0.1", port), functools.partial(Handler, directory=site))
    except OSError as e:
        sys.exit("web.sh: port %d on 127.0.0.1 cannot be served (%s)" % (port, e.strerror))
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
