#!/usr/bin/env python3
"""Local stand-in for the provincial e-tax site's invoice pages.

Serves the single-page application, its JSON API under /api/ and the control endpoint
under /__control/ for tests. Listens on 127.0.0.1; port 0 picks a free port. The first
line written to standard output is the base address, e.g. "http://127.0.0.1:43817".
"""

import argparse
import json
import mimetypes
import os
import sys
import threading
import time
import urllib.parse
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from pdf import invoice_pdf  # noqa: E402
from state import InvoiceRejected, SiteState  # noqa: E402

STATIC_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "static")
SESSION_COOKIE = "TAXSITE_SESSION"
MAX_BODY = 1 << 20
# Addresses answered with the application page; the page script routes itself.
BLUE_INVOICE_FORM = "/blue-invoice-makeout/invoice-makeout"
APP_ROUTES = (
    "/", "/login", "/loginb/", "/loginb/account-center", "/invoice-business/",
    "/invoice-business/blue-invoice", "/blue-invoice-makeout/invoice-makeout",
    "/blue-invoice-makeout/invoice-result", "/invoice-query/issued",
)


class Handler(BaseHTTPRequestHandler):
    server_version = "TaxsiteSandbox/1.0"
    protocol_version = "HTTP/1.1"

    @property
    def state(self):
        return self.server.site_state

    def log_message(self, fmt, *args):  # quiet: tests read the control endpoint instead
        if self.server.verbose:
            super().log_message(fmt, *args)

    # --- plumbing ---------------------------------------------------------------------------

    def _send(self, status, body, content_type, headers=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def _json(self, status, value, headers=None):
        body = json.dumps(value, ensure_ascii=False).encode("utf-8")
        self._send(status, body, "application/json; charset=utf-8", headers)

    def _error(self, status, message, code=None):
        self._json(status, {"ok": False, "code": code or status.phrase, "message": message})

    def _read_raw_body(self):
        """Reads the whole request body up front so that keep-alive connections stay in step."""
        try:
            length = int(self.headers.get("Content-Length") or 0)
        except ValueError:
            length = -1
        if length < 0 or length > MAX_BODY:
            self.close_connection = True
            self._raw = b""
            raise ValueError("bad or too large request body")
        self._raw = self.rfile.read(length) if length else b""

    def _body(self, any_json=False):
        raw = self._raw
        if not raw:
            return {}
        try:
            value = json.loads(raw.decode("utf-8"))
        except (UnicodeDecodeError, json.JSONDecodeError) as exc:
            raise ValueError(f"body is not JSON: {exc}") from None
        if not any_json and not isinstance(value, dict):
            raise ValueError("body must be a JSON object")
        return value

    def _session_token(self):
        for part in (self.headers.get("Cookie") or "").split(";"):
            name, _, value = part.strip().partition("=")
            if name == SESSION_COOKIE:
                return value
        return ""

    def _logged_in(self):
        return self._session_token() in self.state.sessions

    def _pause(self, milliseconds):
        time.sleep(milliseconds / 1000.0)

    # --- dispatch ---------------------------------------------------------------------------

    def do_GET(self):
        self._dispatch("GET")

    def do_HEAD(self):
        self._dispatch("GET")

    def do_POST(self):
        self._dispatch("POST")

    def _dispatch(self, method):
        url = urllib.parse.urlsplit(self.path)
        path = url.path
        query = urllib.parse.parse_qs(url.query)
        try:
            self._read_raw_body()
            if path.startswith("/__control/"):
                self._control(method, path[len("/__control/"):], query)
            elif path.startswith("/api/"):
                self._api(method, path[len("/api/"):], query)
            elif method == "GET" and path.startswith("/static/"):
                self._static(path[len("/static/"):])
            elif method == "GET" and path in APP_ROUTES:
                self._page()
            elif method == "GET" and path == "/favicon.ico":
                self._send(HTTPStatus.NO_CONTENT, b"", "image/x-icon")
            else:
                self._error(HTTPStatus.NOT_FOUND, "页面不存在")
        except ValueError as exc:
            self._error(HTTPStatus.BAD_REQUEST, str(exc))

    def _page(self):
        """The application; with auto_login, a page opened without a session starts one and
        goes to the blue-invoice form, where a merchant who has logged in starts the client."""
        state = self.state
        with state.lock:
            token = state.login() if state.switches["auto_login"] and not self._logged_in() else ""
        if not token:
            self._static("index.html")
            return
        cookie = f"{SESSION_COOKIE}={token}; Path=/; HttpOnly; SameSite=Lax"
        self._send(HTTPStatus.FOUND, b"", "text/plain; charset=utf-8",
                   {"Set-Cookie": cookie, "Location": BLUE_INVOICE_FORM})

    def _static(self, name, headers=None):
        full = os.path.realpath(os.path.join(STATIC_DIR, name))
        if not full.startswith(os.path.realpath(STATIC_DIR) + os.sep) or not os.path.isfile(full):
            self._error(HTTPStatus.NOT_FOUND, "页面不存在")
            return
        with open(full, "rb") as handle:
            body = handle.read()
        kind = mimetypes.guess_type(full)[0] or "application/octet-stream"
        if kind.startswith("text/") or kind.endswith("javascript"):
            kind += "; charset=utf-8"
        self._send(HTTPStatus.OK, body, kind, headers)

    # --- the site's own API -------------------------------------------------------------------

    def _api(self, method, route, query):
        state = self.state
        if method == "POST" and route == "login":
            with state.lock:
                token = state.login()
            cookie = f"{SESSION_COOKIE}={token}; Path=/; HttpOnly; SameSite=Lax"
            self._json(HTTPStatus.OK, {"ok": True}, {"Set-Cookie": cookie})
            return
        if method == "GET" and route == "site-config":
            with state.lock:
                self._json(HTTPStatus.OK, self._site_config())
            return
        if not self._logged_in():
            self._error(HTTPStatus.UNAUTHORIZED, "登录已失效，请重新登录", "SESSION_EXPIRED")
            return
        # The site checks submitted invoices itself, whatever their shape.
        body = self._body(any_json=route == "invoices") if method == "POST" else {}
        with state.lock:
            switches = dict(state.switches)
        if method == "POST" and route == "logout":
            with state.lock:
                state.sessions.discard(self._session_token())
            self._json(HTTPStatus.OK, {"ok": True})
        elif method == "POST" and route == "identity/switch":
            with state.lock:
                identity = state.switch_identity(str(body.get("tax_id", "")))
            self._json(HTTPStatus.OK, {"ok": True, "identity": identity["name"]})
        elif method == "GET" and route == "buyers":
            with state.lock:
                found = state.buyer_suggestions(query.get("q", [""])[0])
            self._json(HTTPStatus.OK, {"ok": True, "buyers": found})
        elif method == "GET" and route == "catalogue":
            with state.lock:
                found = state.catalogue_search(query.get("q", [""])[0])
            self._json(HTTPStatus.OK, {"ok": True, "items": found})
        elif method == "POST" and route == "bank-prompt/suppress":
            with state.lock:
                state.suppress_bank_prompt()
            self._json(HTTPStatus.OK, {"ok": True})
        elif method == "POST" and route == "invoices":
            with state.lock:
                try:
                    invoice = state.issue(body)
                except InvoiceRejected as rejected:
                    self._error(HTTPStatus.UNPROCESSABLE_ENTITY, str(rejected), "REJECTED")
                    return
            self._json(HTTPStatus.OK, {"ok": True, "invoice": invoice})
        elif method == "GET" and route == "invoice-query":
            filters = {key: values[0] for key, values in query.items()}
            with state.lock:
                found = state.query_invoices(filters)
            self._json(HTTPStatus.OK, dict(found, ok=True))
        elif method == "GET" and route.startswith("invoices/"):
            self._invoice_get(route[len("invoices/"):], switches)
        else:
            self._error(HTTPStatus.NOT_FOUND, "接口不存在")

    def _site_config(self):
        state = self.state
        config = {"logged_in": self._logged_in(), "switches": dict(state.switches)}
        if config["logged_in"]:
            identity = state.identity()
            config.update({
                "user": "办税员",
                "identity": {k: identity[k] for k in ("name", "tax_id", "bank_name", "bank_account")},
                "identities": [{"name": i["name"], "tax_id": i["tax_id"]} for i in state.identities],
                "bank_prompt_due": state.bank_prompt_due(),
            })
        return config

    def _invoice_get(self, rest, switches):
        number, _, kind = rest.partition("/")
        with self.state.lock:
            invoice = self.state.invoice(number)
            if invoice is not None and kind == "pdf":
                invoice["downloads"] += 1
            invoice = dict(invoice) if invoice else None
        if invoice is None:
            self._error(HTTPStatus.NOT_FOUND, "未找到该发票")
        elif kind == "":
            self._json(HTTPStatus.OK, {"ok": True, "invoice": invoice})
        elif kind == "pdf":
            if switches["download"] == "slow":
                self._pause(switches["download_delay_ms"])
            if switches["download"] == "fail":
                self._error(HTTPStatus.INTERNAL_SERVER_ERROR, "发票文件生成失败，请稍后重试")
                return
            stamp = invoice["issued_at"][:10].replace("-", "")
            disposition = f'attachment; filename="dzfp_{number}_{stamp}.pdf"'
            # Counted before the answer goes out: this request's session was checked already, so
            # a switch ending every session still lets this PDF through, and the client's next
            # request can never overtake the end of its session.
            with self.state.lock:
                self.state.count_pdf_download(number)
            self._send(HTTPStatus.OK, invoice_pdf(invoice), "application/pdf",
                       {"Content-Disposition": disposition})
        else:
            self._error(HTTPStatus.NOT_FOUND, "接口不存在")

    # --- control endpoint for tests -----------------------------------------------------------

    def _control(self, method, route, query):
        state = self.state
        body = self._body() if method == "POST" else {}
        with state.lock:
            if method == "GET" and route == "state":
                self._json(HTTPStatus.OK, state.snapshot())
            elif method == "GET" and route == "invoices":
                self._json(HTTPStatus.OK, {"invoices": state.snapshot()["invoices"]})
            elif method == "POST" and route == "reset":
                switches = state.checked_switches(body.get("switches", {}))
                state.reset()
                state.switches.update(switches)
                self._json(HTTPStatus.OK, {"ok": True})
            elif method == "POST" and route == "jitter":
                state.set_switches({"jitter_ms": body.get("max_ms", 0), "jitter_seed": body.get("seed", 0)})
                self._json(HTTPStatus.OK, {"ok": True, "max_ms": state.switches["jitter_ms"],
                                           "seed": state.switches["jitter_seed"]})
            elif method == "POST" and route == "switches":
                state.set_switches(body)
                self._json(HTTPStatus.OK, {"ok": True, "switches": dict(state.switches)})
            elif method == "POST" and route == "identity":
                identity = state.identity(body.get("tax_id")) if body.get("tax_id") else \
                    state.identity_by_name(str(body.get("name", "")))
                if identity is None:
                    raise ValueError("unknown identity")
                state.current_tax_id = identity["tax_id"]
                self._json(HTTPStatus.OK, {"ok": True, "identity": identity["name"]})
            elif method == "POST" and route == "buyers":
                name, tax_id = str(body.get("name", "")).strip(), str(body.get("tax_id", "")).strip()
                if not name:
                    raise ValueError("a buyer needs a name")
                state.buyers.append({"name": name, "tax_id": tax_id})
                self._json(HTTPStatus.OK, {"ok": True})
            elif method == "POST" and route == "expire-session":
                state.expire_sessions()
                self._json(HTTPStatus.OK, {"ok": True})
            elif method == "POST" and route == "login":
                # Starts a session without the login page; the page sets the cookie itself.
                self._json(HTTPStatus.OK, {"ok": True, "cookie_name": SESSION_COOKIE,
                                           "cookie_value": state.login()})
            else:
                self._error(HTTPStatus.NOT_FOUND, "unknown control route")


class SandboxServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, port=0, verbose=False, start_switches=None):
        super().__init__(("127.0.0.1", port), Handler)
        self.site_state = SiteState(start_switches)
        self.verbose = verbose

    @property
    def base_url(self):
        return f"http://127.0.0.1:{self.server_address[1]}"

    def start_in_thread(self):
        thread = threading.Thread(target=self.serve_forever, daemon=True)
        thread.start()
        return thread


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (0 picks a free one)")
    parser.add_argument("--verbose", action="store_true", help="log every request to standard error")
    parser.add_argument("--auto-login", action="store_true",
                        help="a page opened without a session starts one on the blue-invoice form (switch auto_login)")
    parser.add_argument("--jitter-ms", type=int, default=0,
                        help="unkind mode: every page delay gets up to this many extra milliseconds, closed "
                             "lists and dialogs leave hidden copies, open lists render again (switch jitter_ms)")
    parser.add_argument("--jitter-seed", type=int, default=0, help="seed of the unkind mode (switch jitter_seed)")
    args = parser.parse_args()
    server = SandboxServer(args.port, args.verbose, {"auto_login": args.auto_login,
                                                     "jitter_ms": args.jitter_ms, "jitter_seed": args.jitter_seed})
    print(server.base_url, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
