"""The peers of one road: the tax-site sandbox, the mail server and the service sandbox, each a real
process on 127.0.0.1 with its output in the road's folder, and their control interfaces."""

import email
import email.policy
import json
import pathlib
import subprocess
import time
import urllib.error
import urllib.request

ROOT = pathlib.Path(__file__).resolve().parents[2]
PYTHON = "/usr/bin/python3"  # Debian's, which has aiosmtpd
START_SECONDS = 30


class Process:
    """A background program whose first line on standard output says where it listens."""

    def __init__(self, name, command, folder):
        self.name = name
        self.log = folder / f"{name}.log"
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=self.log.open("w"),
                                        text=True, encoding="utf-8")
        self.first_line = self.process.stdout.readline().strip()
        if not self.first_line:
            self.stop()
            raise RuntimeError(f"{name} did not start: {self.log.read_text(errors='replace')}")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def call(url, method="GET", body=None, headers=None, timeout=15):
    """(status, parsed JSON or raw bytes) of one HTTP request."""
    data = None if body is None else json.dumps(body).encode("utf-8")
    request = urllib.request.Request(url, data=data, method=method, headers=dict(headers or {}))
    if data is not None:
        request.add_header("Content-Type", "application/json")
    try:
        with urllib.request.urlopen(request, timeout=timeout) as response:
            status, kind, raw = response.status, response.headers.get("Content-Type", ""), response.read()
    except urllib.error.HTTPError as error:
        status, kind, raw = error.code, error.headers.get("Content-Type", ""), error.read()
    return status, json.loads(raw.decode("utf-8")) if kind.startswith("application/json") else raw


def control(url, method="GET", body=None):
    status, value = call(url, method, body)
    if status != 200:
        raise RuntimeError(f"{method} {url} answered {status}: {value!r}")
    return value


class TaxSite:
    def __init__(self, folder):
        self.process = Process("taxsite", [PYTHON, str(ROOT / "sandbox/taxsite/server.py"), "--auto-login"],
                               folder)
        self.url = self.process.first_line

    def control(self, method, route, body=None):
        return control(f"{self.url}/__control/{route}", method, body)

    def switches(self, **values):
        self.control("POST", "switches", values)

    def invoices(self):
        return self.control("GET", "invoices")["invoices"]

    def events(self):
        return self.control("GET", "state")["events"]

    def pdf(self, invoice_number):
        """The invoice's PDF as the site serves it, through a session of its own."""
        login = self.control("POST", "login")
        cookie = f"{login['cookie_name']}={login['cookie_value']}"
        status, body = call(f"{self.url}/api/invoices/{invoice_number}/pdf", headers={"Cookie": cookie})
        if status != 200:
            raise RuntimeError(f"the tax site answered {status} for the PDF of {invoice_number}")
        return body


class MailServer:
    def __init__(self, folder, only_login=None, port=None):
        """port: where a stopped server comes back (a free one when not given)."""
        self.folder = folder / "mail"
        command = [PYTHON, str(ROOT / "sandbox/mail/server.py"), "--maildir", str(self.folder),
                   "--tls-dir", str(folder / "mail-tls")]
        if only_login:
            command += ["--login", only_login[0], "--password", only_login[1]]
        if port:
            command += ["--port", str(port)]
        self.process = Process("mail", command, folder)
        facts = json.loads(self.process.first_line)
        self.port = facts["port"]
        self.ca_file = facts["ca_file"]

    def messages(self):
        """Every kept mail, parsed, oldest first."""
        return [email.message_from_bytes(path.read_bytes(), policy=email.policy.default)
                for path in sorted(self.folder.glob("*.eml"))]


class Service:
    def __init__(self, folder, taxsite_url):
        self.process = Process("service", [PYTHON, str(ROOT / "sandbox/service/server.py"),
                                           "--taxsite-url", taxsite_url], folder)
        self.url = json.loads(self.process.first_line)["http_url"]

    def control(self, method, route, body=None):
        return control(f"{self.url}/__sandbox__/{route}", method, body)

    def account(self, username):
        return self.control("GET", "state")["accounts"][username]

    def device_tokens(self, username):
        devices = self.control("GET", "state")["devices"].values()
        return [device["token"] for device in devices if device["username"] == username]

    def requests_to(self, path):
        return [entry for entry in self.control("GET", "requests")["requests"] if entry.get("path") == path]


def wait_for(condition, timeout, interval=0.2):
    """The condition's first true value, or None after the time-out."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value or None
        time.sleep(interval)
