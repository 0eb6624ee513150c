"""scripts/web/serve.py under load and odd requests: a burst of parallel
requests all answered, idle connections closed, a NUL in the path refused
with 400 while the server goes on serving (one in the query is no fault), a
browser's check sees a changed file whatever its time says, and 127.0.0.1 only."""
import concurrent.futures
import os
import re
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

SERVE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "web", "serve.py")


class ServeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.track = os.urandom(1 << 20)
        with open(os.path.join(cls.folder.name, "track.ogg"), "wb") as f:
            f.write(cls.track)
        with open(os.path.join(cls.folder.name, "index.html"), "w") as f:
            f.write("<p>hello</p>")
        cls.server = subprocess.Popen([sys.executable, SERVE, cls.folder.name, "0"], stdout=subprocess.PIPE, text=True)
        line = cls.server.stdout.readline()
        match = re.search(r"http://(127\.0\.0\.1):(\d+)/", line)
        assert match, f"no address printed: {line!r}"
        cls.host, cls.port = match.group(1), int(match.group(2))
        cls.base = f"http://{cls.host}:{cls.port}/"

    @classmethod
    def tearDownClass(cls):
        cls.server.kill()
        cls.server.wait()
        cls.folder.cleanup()

    def get(self, path):
        with urllib.request.urlopen(self.base + path, timeout=60) as r:
            return r.status, r.read()

    def test_burst_of_parallel_requests_all_answered(self):
        def one(_):
            try:
                status, body = self.get("track.ogg")
                return status == 200 and body == self.track
            except OSError:
                return False

        with concurrent.futures.ThreadPoolExecutor(max_workers=200) as pool:
            results = list(pool.map(one, range(200)))
        self.assertEqual(results.count(False), 0)

    def test_idle_connection_is_closed(self):
        with socket.create_connection((self.host, self.port)) as idle:
            idle.settimeout(30)
            started = time.monotonic()
            self.assertEqual(idle.recv(1), b"")
            self.assertLess(time.monotonic() - started, 20)

    def test_nul_in_path_is_a_bad_request_and_serving_goes_on(self):
        for path in ["index.html%00.js", "%00", "track.ogg%00"]:
            with self.subTest(path=path):
                with self.assertRaises(urllib.error.HTTPError) as caught:
                    self.get(path)
                self.assertEqual(caught.exception.code, 400)
        self.assertEqual(self.get("index.html"), (200, b"<p>hello</p>"))

    def test_nul_in_the_query_is_no_fault(self):
        for path in ["index.html?a=%00", "index.html?%00", "index.html?x=1&y=%00#z"]:
            with self.subTest(path=path):
                self.assertEqual(self.get(path), (200, b"<p>hello</p>"))

    def ask(self, path, **headers):
        request = urllib.request.Request(self.base + path, headers=headers)
        try:
            with urllib.request.urlopen(request, timeout=60) as r:
                return r.status, r.headers, r.read()
        except urllib.error.HTTPError as e:
            return e.code, e.headers, b""

    def test_a_change_is_seen_whatever_the_files_time(self):
        # A new build's file of the same size given the very time of the
        # last one (as a reproducible build does): "not modified" by its time.
        path = os.path.join(self.folder.name, "sw.js")
        with open(path, "w") as f:
            f.write("const cacheName = 'nani-aaaa';\n")
        os.utime(path, (1e9, 1e9))
        status, headers, body = self.ask("sw.js")
        self.assertEqual(status, 200)
        tag, last = headers["ETag"], headers["Last-Modified"]
        self.assertEqual(self.ask("sw.js", **{"If-None-Match": tag})[0], 304)
        with open(path, "w") as f:
            f.write("const cacheName = 'nani-bbbb';\n")
        os.utime(path, (1e9, 1e9))
        for asked in ({"If-None-Match": tag}, {"If-Modified-Since": last},
                      {"If-None-Match": tag, "If-Modified-Since": last}):
            with self.subTest(asked=asked):
                status, headers, body = self.ask("sw.js", **asked)
                self.assertEqual((status, body), (200, b"const cacheName = 'nani-bbbb';\n"))
                self.assertNotEqual(headers["ETag"], tag)
        # The folder's own address is its index.html.
        status, headers, _ = self.ask("")
        self.assertEqual(self.ask("", **{"If-None-Match": headers["ETag"]})[0], 304)

    def test_listens_on_loopback_only(self):
        self.assertEqual(self.host, "127.0.0.1")
        out = subprocess.run(["ss", "-Hltn", f"sport = :{self.port}"], capture_output=True, text=True).stdout
        self.assertIn(f"127.0.0.1:{self.port}", out)
        self.assertNotIn(f"0.0.0.0:{self.port}", out)


if __name__ == "__main__":
    unittest.main()
