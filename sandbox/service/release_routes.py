"""Client releases as the update host serves them: everything below /releases/ comes from one
folder of published files (manifests, the route index, routes, delta lists, the signature beside
each of them, file blobs) that a test or the demo prepared with the release publisher. The
sandbox signs nothing: it serves the ".sig" files the publisher wrote.

Control (under /__sandbox__/, see control.py):
    POST releases           {"root": FOLDER}  serve FOLDER under /releases/
    POST releases/switch    a fault for release downloads:
                            {"kind": "wrong_digest" | "truncate" | "stall" | "missing_route",
                             "path": "/releases/..." or "*" (default), "times": N (default: always),
                             "delay": S (stall only), "version": V (missing_route only)}
        wrong_digest   the file's last byte is changed: same size, other digest
        truncate       the full Content-Length is announced, half the bytes are sent, then the
                       connection closes
        stall          the headers and a first part are sent, then nothing for "delay" seconds;
                       with "resume": true the rest follows after the pause, else the connection
                       closes
        missing_route  route indexes are served without the entry of "version" (and so no longer
                       match their signature: a tampered document)
    POST releases/clear     removes every switch
"""

import json
import os
import threading
import time

PREFIX = "/releases/"
KINDS = ("wrong_digest", "truncate", "stall", "missing_route")
CHUNK = 1 << 20


class ReleaseSwitch:
    def __init__(self, spec):
        self.kind = spec["kind"]
        if self.kind not in KINDS:
            raise ValueError("unknown release switch %r" % self.kind)
        self.path = spec.get("path", "*")
        self.times = spec.get("times")
        self.delay = float(spec.get("delay", 30))
        self.version = spec.get("version", "")
        self.resume = bool(spec.get("resume", False))

    def matches(self, path):
        return self.path in ("*", path)


class ReleaseShelf:
    """The served folder and the switches, shared by every connection."""

    def __init__(self):
        self._lock = threading.Lock()
        self.root = None
        self._switches = []

    def set_root(self, root):
        if not os.path.isdir(root):
            raise ValueError("no release folder %r" % root)
        with self._lock:
            self.root = os.path.realpath(root)

    def add_switch(self, spec):
        switch = ReleaseSwitch(spec)
        with self._lock:
            self._switches.append(switch)

    def clear(self):
        with self._lock:
            self._switches.clear()

    def take(self, kinds, path):
        """The first switch of one of these kinds for the path, counting down its "times"."""
        with self._lock:
            for index, switch in enumerate(self._switches):
                if switch.kind in kinds and switch.matches(path):
                    if switch.times is not None:
                        switch.times -= 1
                        if switch.times <= 0:
                            del self._switches[index]
                    return switch
        return None

    def missing_routes(self):
        with self._lock:
            return [switch.version for switch in self._switches if switch.kind == "missing_route"]

    def file_for(self, path):
        """The published file of a request path; None for anything outside the folder."""
        with self._lock:
            root = self.root
        if root is None:
            return None
        relative = path[len(PREFIX):]
        parts = relative.split("/")
        if not relative or any(part in ("", ".", "..") for part in parts) or "\\" in relative:
            return None
        candidate = os.path.realpath(os.path.join(root, *parts))
        if not candidate.startswith(root + os.sep) or not os.path.isfile(candidate):
            return None
        return candidate


def handles(path):
    return path.startswith(PREFIX)


def _without_missing_routes(data, versions):
    """A route index with the switched-off versions left out; other documents unchanged."""
    try:
        document = json.loads(data.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        return data
    if not isinstance(document, dict) or not isinstance(document.get("routes"), dict):
        return data
    for version in versions:
        document["routes"].pop(version, None)
    return json.dumps(document, ensure_ascii=False, indent=2).encode("utf-8")


def serve(handler, shelf, path):
    """Answers a GET below /releases/ from the published folder, with any switch applied."""
    file_path = shelf.file_for(path)
    if file_path is None:
        handler.send_json(404, {"message": "not found"})
        return
    # Documents and the signatures the publisher wrote beside them are served as they are; the
    # fault switches for file downloads leave them alone (missing_route changes a route index,
    # which then no longer matches its signature).
    document = file_path.endswith((".json", ".sig"))
    content_type = "application/json" if document else "application/octet-stream"
    if document:
        with open(file_path, "rb") as source:
            data = _without_missing_routes(source.read(), shelf.missing_routes())
        handler.send_raw(200, content_type, data)
        return
    size = os.path.getsize(file_path)
    switch = shelf.take(("wrong_digest", "truncate", "stall"), path)
    handler.send_response(200)
    handler.send_header("Content-Type", content_type)
    handler.send_header("Content-Length", str(size))
    handler.send_header("Connection", "close")
    handler.end_headers()
    try:
        with open(file_path, "rb") as source:
            _send_body(handler, source, size, switch)
    except OSError:
        pass  # the client gave up
    handler.close_connection = True


def _send_body(handler, source, size, switch):
    kind = switch.kind if switch is not None else None
    limit = size // 2 if kind in ("truncate", "stall") else size
    sent = _send_part(handler, source, 0, limit, size, kind == "wrong_digest")
    if kind == "stall":
        time.sleep(switch.delay)
        if switch.resume:
            _send_part(handler, source, sent, size, size, False)


def _send_part(handler, source, sent, limit, size, spoil_last_byte):
    """Sends the file's bytes from `sent` up to `limit`; answers how far it got."""
    while sent < limit:
        piece = source.read(min(CHUNK, limit - sent))
        if not piece:
            break
        if spoil_last_byte and sent + len(piece) == size:
            piece = piece[:-1] + bytes([piece[-1] ^ 0xFF])
        handler.wfile.write(piece)
        sent += len(piece)
    handler.wfile.flush()
    return sent


def control(shelf, name, payload):
    """The release part of the control interface; the reply object."""
    if name == "releases":
        shelf.set_root(payload["root"])
    elif name == "releases/switch":
        shelf.add_switch(payload)
    elif name == "releases/clear":
        shelf.clear()
    else:
        raise ValueError("unknown control request POST %s" % name)
    return {"ok": True}
