#!/usr/bin/env python3
"""Local stand-in for the Kestrova cloud service, for tests and the demo.

Serves plain HTTP and, when given a certificate, HTTPS on 127.0.0.1 with one shared state.
On start it prints one line of JSON with its addresses, e.g.
    {"http_url": "http://127.0.0.1:40123", "https_url": "https://127.0.0.1:40124"}
Everything under /__sandbox__/ is the control interface (see control.py); every other request
is recorded and answered from the state, unless a fault injected for its path says otherwise.
/qiniu/upload/ stands in for the object storage that the official-mail uploads go to, and
/releases/ for the update host (see release_routes.py).
Standard library only.
"""

import argparse
import json
import socket
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.dont_write_bytecode = True  # keep the source tree clean when run from it

import control  # noqa: E402 - after the bytecode switch
import faults  # noqa: E402
import release_routes  # noqa: E402
import route_table  # noqa: E402
import routes  # noqa: E402
from buyer_requests import BuyerRequestProducer  # noqa: E402
from recorder import RequestRecorder  # noqa: E402
from state import ServiceState  # noqa: E402

CONTROL_PREFIX = "/__sandbox__/"


class Sandbox:
    """What every connection shares: state, recorder, faults."""

    def __init__(self, state_file=None):
        self.state = ServiceState(state_file)
        self.recorder = RequestRecorder()
        self.faults = faults.FaultTable()
        self.releases = release_routes.ReleaseShelf()
        # The plain-HTTP address: scan links of QR codes made through the control interface.
        self.base_url = ""
        # With --demo: the demo merchant's buyers, sending requests now and then.
        self.buyer_requests = None


class Handler(BaseHTTPRequestHandler):
    server_version = "KestrovaSandbox/1"
    sys_version = ""

    def log_message(self, format, *args):  # noqa: A002 - signature of the base class
        if self.server.verbose:
            sys.stderr.write("sandbox: " + (format % args) + "\n")

    def do_GET(self):
        self._handle()

    def do_POST(self):
        self._handle()

    def do_PUT(self):
        self._handle()

    def do_DELETE(self):
        self._handle()

    def _read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def _handle(self):
        sandbox = self.server.sandbox
        body = self._read_body()
        path, _, query = self.path.partition("?")
        if path.startswith(CONTROL_PREFIX):
            status, reply = control.handle(sandbox, self.command, path[len(CONTROL_PREFIX):], query, body)
            self.send_json(status, reply)
            return
        sandbox.recorder.record(self.command, path, query, self.headers.items(), body,
                                "https" if self.server.tls else "http")
        fault = sandbox.faults.take(self.command, path)
        if fault is not None and not fault.after and fault.apply(self):
            return
        if self.command == "GET" and release_routes.handles(path):
            release_routes.serve(self, sandbox.releases, path)
            return
        base_url = "%s://%s" % ("https" if self.server.tls else "http",
                                self.headers.get("Host") or "127.0.0.1:%d" % self.server.server_address[1])
        status, reply = routes.dispatch(sandbox, self.command, path, query, self.headers, body, base_url)
        if fault is not None and fault.after and fault.apply(self):
            return
        if isinstance(reply, route_table.RawReply):
            self.send_raw(status, reply.content_type, reply.data)
        else:
            self.send_json(status, reply)

    def send_raw(self, status, content_type, data, content_length=True):
        self.send_response(status)
        if content_type:
            self.send_header("Content-Type", content_type)
        if content_length:
            self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)

    def send_json(self, status, value):
        data = json.dumps(value, ensure_ascii=False).encode("utf-8")
        self.send_raw(status, "application/json; charset=utf-8", data)


class PlainServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    tls = False

    def __init__(self, sandbox, verbose):
        super().__init__(("127.0.0.1", 0), Handler)
        self.sandbox = sandbox
        self.verbose = verbose


class TlsServer(PlainServer):
    """Handshakes in the connection's own thread, so a client that never finishes one blocks nobody."""

    tls = True

    def __init__(self, sandbox, verbose, cert_file, key_file):
        super().__init__(sandbox, verbose)
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(cert_file, key_file)

    def finish_request(self, request, client_address):
        request.settimeout(30)
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as error:
            if self.verbose:
                sys.stderr.write("sandbox: TLS handshake failed: %s\n" % error)
            return
        try:
            self.RequestHandlerClass(tls, client_address, self)
        finally:
            try:
                tls.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            tls.close()


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cert", help="PEM certificate chain for HTTPS")
    parser.add_argument("--key", help="PEM private key for HTTPS")
    parser.add_argument("--state-file", help="JSON file the state is loaded from and saved to")
    parser.add_argument("--verbose", action="store_true", help="log every request to stderr")
    parser.add_argument("--demo", action="store_true",
                        help="start with the demo account (demo / demo123), its records and two buyer requests; "
                             "its buyers then keep sending requests (see buyer_requests.py)")
    parser.add_argument("--buyer-request-seconds", default="20-60", metavar="MIN-MAX",
                        help="with --demo: seconds between two buyer requests, drawn from MIN to MAX (default 20-60)")
    parser.add_argument("--taxsite-url", default="",
                        help="the address of the tax-site sandbox: every tax region's site points there")
    args = parser.parse_args(argv)
    if bool(args.cert) != bool(args.key):
        parser.error("--cert and --key go together")
    try:
        low, high = (float(part) for part in args.buyer_request_seconds.split("-"))
        if not 0 <= low <= high:
            raise ValueError
    except ValueError:
        parser.error("--buyer-request-seconds takes MIN-MAX with 0 <= MIN <= MAX")

    sandbox = Sandbox(args.state_file)
    sandbox.state.tax_site_url = args.taxsite_url.rstrip("/") + "/" if args.taxsite_url else ""
    servers = [PlainServer(sandbox, args.verbose)]
    if args.cert:
        servers.append(TlsServer(sandbox, args.verbose, args.cert, args.key))
    addresses = {"http_url": "http://127.0.0.1:%d" % servers[0].server_address[1]}
    if len(servers) > 1:
        addresses["https_url"] = "https://127.0.0.1:%d" % servers[1].server_address[1]
    sandbox.base_url = addresses["http_url"]
    if args.demo:
        if sandbox.state.account(control.DEMO_ACCOUNT["username"]) is None:
            control.seed_demo(sandbox)
        sandbox.buyer_requests = BuyerRequestProducer(sandbox.state, control.DEMO_ACCOUNT["username"], low, high)
        sandbox.buyer_requests.start()
    for server in servers[1:]:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print(json.dumps(addresses), flush=True)
    try:
        servers[0].serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
