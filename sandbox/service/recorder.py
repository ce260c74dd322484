"""The log of every request the sandbox received, for tests to read."""

import base64
import threading
from urllib.parse import parse_qsl


class RequestRecorder:
    def __init__(self):
        self._lock = threading.Lock()
        self._entries = []

    def record(self, method, path, query, headers, body, scheme):
        entry = {
            "scheme": scheme,
            "method": method,
            "path": path,
            "query": query,
            "query_params": [list(pair) for pair in parse_qsl(query, keep_blank_values=True)],
            "headers": [[name, value] for name, value in headers],
            "body": body.decode("utf-8", errors="replace"),
            "body_base64": base64.b64encode(body).decode("ascii"),
        }
        with self._lock:
            entry["index"] = len(self._entries)
            self._entries.append(entry)

    def entries(self, since=0):
        with self._lock:
            return list(self._entries[since:])

    def clear(self):
        with self._lock:
            self._entries.clear()
