"""Serves a folder on 127.0.0.1 only: python3 serve.py FOLDER [PORT]

PORT 0 (or none given) takes any free port. Prints the address once it
listens, then serves until stopped. A connection that sends nothing for
IDLE_SECONDS is closed, so idle clients cannot hold threads for ever; the
listen queue takes a page's burst of parallel requests. Every answer says
Cache-Control: no-cache, so a new build is never hidden behind a browser's
kept copy of the last one, and each file's ETag is a hash of its bytes: the
browser's check then sees every change, even where a build gives its files
the same times as the last one (as reproducible builds do)."""
import functools
import hashlib
import http.server
import os
import sys
import urllib.parse

IDLE_SECONDS = 5


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".mjs": "text/javascript",
        ".ogg": "audio/ogg",
    }

    timeout = IDLE_SECONDS

    def log_message(self, *args):
        pass

    etag = None

    def end_headers(self):
        if self.etag:
            self.send_header("ETag", self.etag)
        # Browsers keep files without it for a tenth of their age (a day
        # for files ten days old) and may then hand an old build's file to
        # the page or its worker; with it they ask first (answered by 304
        # when nothing changed).
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def send_head(self):
        # A NUL in the path cannot name a file; the stock handler would
        # raise on it and leave the request unanswered. The query names no
        # file, so whatever it holds is left alone.
        path = urllib.parse.urlsplit(self.path).path
        if "\x00" in urllib.parse.unquote(path):
            self.send_error(400, "Bad path")
            return None
        # The stock handler answers If-Modified-Since by the file's time,
        # to the second: a new file of the same second, or one given an
        # older time, would be "not modified". Its bytes decide instead.
        del self.headers["If-Modified-Since"]
        self.etag = self.content_tag(self.translate_path(self.path), path.endswith("/"))
        if self.etag and self.etag in self.headers.get("If-None-Match", ""):
            self.send_response(304)
            self.end_headers()
            return None
        return super().send_head()

    @staticmethod
    def content_tag(path, folder):
        if os.path.isdir(path):
            if not folder:
                return None  # answered by a redirect to the folder's own name
            path = os.path.join(path, "index.html")
        try:
            with open(path, "rb") as f:
                return '"' + hashlib.file_digest(f, "sha256").hexdigest()[:32] + '"'
        except OSError:
            return None


class Server(http.server.ThreadingHTTPServer):
    request_queue_size = 1024
    daemon_threads = True


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: serve.py FOLDER [PORT]")
    try:
        port = int(sys.argv[2]) if len(sys.argv) == 3 else 0
        if not 0 <= port <= 65535:
            raise ValueError
    except ValueError:
        sys.exit(f"serve.py: not a port number: {sys.argv[2]}")
    handler = functools.partial(Handler, directory=sys.argv[1])
    try:
        server = Server(("127.0.0.1", port), handler)
    except OSError as e:
        sys.exit(f"serve.py: cannot listen on 127.0.0.1:{port}: {e.strerror}")
    print(f"serving {sys.argv[1]} at http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
