"""The control interface under /__sandbox__/ for tests and the demo (never recorded).

    GET  requests[?since=N]   the request log: {"requests": [...]}
    POST requests/clear       empties the log
    POST faults               adds a fault (see faults.py): {"kind": ..., "path": ..., ...}
    POST faults/clear         removes every fault
    GET  state                the whole state
    POST latest_version       replaces the release information object
"""

import json
from urllib.parse import parse_qsl


def handle(sandbox, method, name, query, body):
    try:
        payload = json.loads(body.decode("utf-8")) if body else {}
    except (UnicodeDecodeError, ValueError):
        return 400, {"message": "control body is not JSON"}
    params = dict(parse_qsl(query))
    try:
        if method == "GET" and name == "requests":
            return 200, {"requests": sandbox.recorder.entries(int(params.get("since", 0)))}
        if method == "POST" and name == "requests/clear":
            sandbox.recorder.clear()
            return 200, {"ok": True}
        if method == "POST" and name == "faults":
            sandbox.faults.add(payload)
            return 200, {"ok": True}
        if method == "POST" and name == "faults/clear":
            sandbox.faults.clear()
            return 200, {"ok": True}
        if method == "GET" and name == "state":
            return 200, sandbox.state.snapshot()
        if method == "POST" and name == "latest_version":
            sandbox.state.set_latest_version(payload)
            return 200, {"ok": True}
    except (KeyError, ValueError, TypeError) as error:
        return 400, {"message": "bad control request: %s" % error}
    return 404, {"message": "unknown control request %s %s" % (method, name)}
