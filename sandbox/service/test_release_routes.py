"""Tests of the update host's rules in the sandbox (run: python3 -m unittest test_release_routes)."""

import http.client
import json
import os
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))


class ReleaseRoutes(unittest.TestCase):
    def setUp(self):
        env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
        self.process = subprocess.Popen([sys.executable, os.path.join(HERE, "server.py")],
                                        stdout=subprocess.PIPE, env=env, text=True)
        self.addCleanup(self.stop)
        self.url = urllib.parse.urlparse(json.loads(self.process.stdout.readline())["http_url"])
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        root = os.path.join(self.folder.name, "shelf")
        os.makedirs(os.path.join(root, "blobs"))
        with open(os.path.join(root, "blobs", "a.bin"), "wb") as blob:
            blob.write(bytes(range(256)) * 16)
        with open(os.path.join(root, "routes.json"), "w", encoding="utf-8") as index:
            json.dump({"routes": {"0.2.75": {"route_url": "x"}, "0.2.74": {"route_url": "y"}}}, index)
        with open(os.path.join(self.folder.name, "secret.txt"), "w", encoding="utf-8") as secret:
            secret.write("outside the shelf")
        self.control("releases", {"root": root})

    def stop(self):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()

    def request(self, method, path, body=None):
        connection = http.client.HTTPConnection(self.url.hostname, self.url.port, timeout=30)
        connection.request(method, path, body=None if body is None else json.dumps(body))
        reply = connection.getresponse()
        try:
            data = reply.read()
        except http.client.IncompleteRead as partial:
            data = partial.partial
        connection.close()
        return reply.status, reply.getheader("Content-Length"), data

    def control(self, name, body):
        status, _, data = self.request("POST", "/__sandbox__/" + name, body)
        self.assertEqual(status, 200, data)

    def test_serves_the_published_files_and_nothing_outside_them(self):
        status, _, data = self.request("GET", "/releases/blobs/a.bin")
        self.assertEqual((status, len(data)), (200, 4096))
        for path in ("/releases/../secret.txt", "/releases/blobs/../../secret.txt",
                     "/releases/%2e%2e/secret.txt", "/releases/", "/releases/blobs"):
            self.assertEqual(self.request("GET", path)[0], 404, path)

    def test_switches_spoil_truncate_and_drop_a_route(self):
        self.control("releases/switch", {"kind": "wrong_digest", "times": 1})
        _, _, spoilt = self.request("GET", "/releases/blobs/a.bin")
        self.assertEqual(len(spoilt), 4096)
        self.assertNotEqual(spoilt, bytes(range(256)) * 16)
        self.assertEqual(self.request("GET", "/releases/blobs/a.bin")[2], bytes(range(256)) * 16)

        self.control("releases/switch", {"kind": "truncate", "times": 1})
        _, length, cut = self.request("GET", "/releases/blobs/a.bin")
        self.assertEqual((length, len(cut)), ("4096", 2048))

        self.control("releases/switch", {"kind": "missing_route", "version": "0.2.75"})
        _, _, index = self.request("GET", "/releases/routes.json")
        self.assertEqual(list(json.loads(index)["routes"]), ["0.2.74"])
        self.control("releases/clear", {})
        _, _, index = self.request("GET", "/releases/routes.json")
        self.assertEqual(sorted(json.loads(index)["routes"]), ["0.2.74", "0.2.75"])

    def test_serves_signatures_unchanged_by_the_download_switches(self):
        signature = os.path.join(self.folder.name, "shelf", "routes.json.sig")
        with open(signature, "w", encoding="utf-8") as out:
            json.dump({"format": 1, "algorithm": "ed25519", "signatures": []}, out)
        with open(signature, "rb") as source:
            published = source.read()
        self.control("releases/switch", {"kind": "wrong_digest"})
        self.control("releases/switch", {"kind": "truncate"})
        status, _, data = self.request("GET", "/releases/routes.json.sig")
        self.assertEqual((status, data), (200, published))


if __name__ == "__main__":
    unittest.main()
