"""Starts the tax-site sandbox server as a child process and talks to it over HTTP."""

import json
import os
import subprocess
import sys
import urllib.error
import urllib.parse
import urllib.request

SANDBOX_DIR = os.environ.get("TAXSITE_SANDBOX_DIR") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "sandbox", "taxsite")


class Sandbox:
    def __init__(self):
        self.process = subprocess.Popen([sys.executable, os.path.join(SANDBOX_DIR, "server.py")],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().strip()
        if not line.startswith("http://127.0.0.1:"):
            self.stop()
            raise RuntimeError(f"sandbox did not report its address: {line!r} {self.process.stderr.read()}")
        self.url = line

    def request(self, method, path, body=None, cookie=None):
        """(status, headers, parsed JSON or raw bytes) of one request."""
        data = body if body is None or isinstance(body, bytes) else json.dumps(body).encode("utf-8")
        req = urllib.request.Request(self.url + urllib.parse.quote(path, safe="/?=&%"), data=data, method=method)
        if data is not None:
            req.add_header("Content-Type", "application/json")
        if cookie:
            req.add_header("Cookie", cookie)
        try:
            with urllib.request.urlopen(req, timeout=15) as response:
                status, headers, raw = response.status, response.headers, response.read()
        except urllib.error.HTTPError as error:
            status, headers, raw = error.code, error.headers, error.read()
        if (headers.get("Content-Type") or "").startswith("application/json"):
            return status, headers, json.loads(raw.decode("utf-8"))
        return status, headers, raw

    def control(self, method, route, body=None):
        status, _, value = self.request(method, "/__control/" + route, body)
        if status != 200:
            raise AssertionError(f"control {route} answered {status}: {value}")
        return value

    def login_cookie(self):
        value = self.control("POST", "login")
        return f"{value['cookie_name']}={value['cookie_value']}"

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()
