"""Failures injected per path: the reply modes the client's transport has to survive."""

import base64
import json
import threading
import time

HTML_ERROR_PAGE = (
    "<!DOCTYPE html>\n<HTML><head><title>500 Internal Server Error</title></head>"
    "<body><h1>Internal Server Error</h1></body></HTML>\n"
)

KINDS = (
    "html_error",   # an HTML page with status (default 500)
    "json_error",   # status (default 400) with the JSON object in "json"
    "raw",          # status (default 200) with "body" text (or "body_base64" bytes) and "content_type"
    "slow",         # waits "delay" seconds, then answers normally
    "close",        # closes the connection without a reply
    "stall_body",   # sends the headers and part of a body, then waits "delay" seconds
    "huge",         # a 2xx body of "size" bytes, with or without Content-Length ("send_length")
    "redirect",     # status (default 302) sending the client on to "location"
    "drip",         # a 2xx reply whose "body" arrives one byte every "interval" seconds (default 1)
    "endless",      # a chunked 2xx reply that sends a chunk every "interval" seconds and never ends
    "hold",         # waits until released through faults/release (at most "delay" seconds, default
                    # 120), then answers normally
    "late",         # handles the request (its change is made), then holds the answer like "hold":
                    # the client has given up before it arrives
)

# With "after": true a fault strikes once the service has handled the request (its change is
# made), so the client loses the reply of work that was done.


class Fault:
    def __init__(self, spec):
        self.kind = spec["kind"]
        if self.kind not in KINDS:
            raise ValueError("unknown fault kind %r" % self.kind)
        self.path = spec.get("path", "*")
        self.method = spec.get("method")
        self.times = spec.get("times")
        self.status = spec.get("status")
        self.delay = float(spec.get("delay", 0))
        self.body = spec.get("body", "")
        self.raw_bytes = base64.b64decode(spec["body_base64"]) if "body_base64" in spec else None
        self.json = spec.get("json", {})
        self.content_type = spec.get("content_type", "text/plain; charset=utf-8")
        self.size = int(spec.get("size", 0))
        self.send_length = bool(spec.get("send_length", True))
        self.location = spec.get("location", "")
        self.interval = float(spec.get("interval", 1))
        self.after = bool(spec.get("after", False)) or self.kind == "late"

    def matches(self, method, path):
        return (self.path == "*" or self.path == path) and (self.method is None or self.method == method)

    def apply(self, handler):
        """Answers the request; False when the normal reply is to follow."""
        if self.kind in ("hold", "late"):
            handler.server.sandbox.faults.hold(self.delay or 120)
            return False
        if self.delay and self.kind not in ("stall_body", "drip", "endless"):
            time.sleep(self.delay)
        if self.kind == "slow":
            return False
        if self.kind == "close":
            handler.close_connection = True
            handler.wfile.flush()
            handler.connection.close()
            return True
        if self.kind == "html_error":
            handler.send_raw(self.status or 500, "text/html; charset=utf-8", (self.body or HTML_ERROR_PAGE).encode("utf-8"))
        elif self.kind == "json_error":
            handler.send_raw(self.status or 400, "application/json",
                             json.dumps(self.json, ensure_ascii=False).encode("utf-8"))
        elif self.kind == "raw":
            data = self.raw_bytes if self.raw_bytes is not None else self.body.encode("utf-8")
            handler.send_raw(self.status or 200, self.content_type, data)
        elif self.kind == "stall_body":
            handler.send_response(self.status or 200)
            handler.send_header("Content-Type", "application/json")
            handler.send_header("Content-Length", "100")
            handler.end_headers()
            handler.wfile.write(b'{"partial": ')
            handler.wfile.flush()
            time.sleep(self.delay)
        elif self.kind == "huge":
            self._send_huge(handler)
        elif self.kind == "drip":
            self._send_drip(handler)
        elif self.kind == "endless":
            self._send_endless(handler)
        elif self.kind == "redirect":
            handler.send_response(self.status or 302)
            handler.send_header("Location", self.location)
            handler.send_header("Content-Length", "0")
            handler.send_header("Connection", "close")
            handler.end_headers()
        return True

    def _send_huge(self, handler):
        handler.send_response(self.status or 200)
        handler.send_header("Content-Type", "application/json")
        if self.send_length:
            handler.send_header("Content-Length", str(self.size))
        handler.end_headers()
        chunk = b" " * 65536
        left = self.size
        try:
            while left > 0:
                piece = chunk[: min(left, len(chunk))]
                handler.wfile.write(piece)
                left -= len(piece)
        except OSError:
            pass  # the client gave up, as it should


    def _send_drip(self, handler):
        data = (self.body or "{}").encode("utf-8")
        handler.send_response(self.status or 200)
        handler.send_header("Content-Type", "application/json")
        handler.send_header("Content-Length", str(len(data)))
        handler.end_headers()
        try:
            for index in range(len(data)):
                handler.wfile.write(data[index:index + 1])
                handler.wfile.flush()
                time.sleep(self.interval)
        except OSError:
            pass  # the client gave up

    def _send_endless(self, handler):
        handler.protocol_version = "HTTP/1.1"
        handler.send_response(self.status or 200)
        handler.send_header("Content-Type", "application/json")
        handler.send_header("Transfer-Encoding", "chunked")
        handler.end_headers()
        try:
            handler.wfile.write(b"1\r\n[\r\n")
            while True:
                handler.wfile.write(b"1\r\n \r\n")
                handler.wfile.flush()
                time.sleep(self.interval)
        except OSError:
            pass  # the client gave up


class FaultTable:
    def __init__(self):
        self._lock = threading.Lock()
        self._faults = []
        # Held requests wait for the next release.
        self._holding = threading.Condition()
        self._held = 0
        self._releases = 0

    def add(self, spec):
        fault = Fault(spec)
        with self._lock:
            self._faults.append(fault)

    def clear(self):
        with self._lock:
            self._faults.clear()
        self.release()

    def hold(self, limit):
        with self._holding:
            self._held += 1
            releases = self._releases
            self._holding.wait_for(lambda: self._releases != releases, timeout=limit)
            self._held -= 1

    def release(self):
        """Lets every request held so far go on."""
        with self._holding:
            self._releases += 1
            self._holding.notify_all()

    def held(self):
        with self._holding:
            return self._held

    def take(self, method, path):
        """The first fault for this request, counting down its "times" (absent: every time)."""
        with self._lock:
            for index, fault in enumerate(self._faults):
                if fault.matches(method, path):
                    if fault.times is not None:
                        fault.times -= 1
                        if fault.times <= 0:
                            del self._faults[index]
                    return fault
        return None
