"""The service's endpoints: a table of (method, path pattern) to handler."""

import json
import re
from urllib.parse import parse_qsl


class ApiError(Exception):
    """A refusal of the service: answered with the status and {"message": ...}."""

    def __init__(self, status, message):
        super().__init__(message)
        self.status = status
        self.message = message


class RawReply:
    def __init__(self, content_type, data):
        self.content_type = content_type
        self.data = data


class Request:
    def __init__(self, method, path, query, headers, body):
        self.method = method
        self.path = path
        self.query = dict(parse_qsl(query, keep_blank_values=True))
        self.headers = headers
        self.raw_body = body

    def json(self):
        if not self.raw_body:
            return {}
        try:
            value = json.loads(self.raw_body.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            raise ApiError(400, "请求格式错误")
        if not isinstance(value, dict):
            raise ApiError(400, "请求格式错误")
        return value


_ROUTES = []


def route(method, pattern):
    """Registers a handler(state, request, **path_groups) answering a JSON object or a RawReply."""
    compiled = re.compile("^" + pattern + "$")

    def register(function):
        _ROUTES.append((method, compiled, function))
        return function

    return register


def dispatch(sandbox, method, path, query, headers, body):
    request = Request(method, path, query, headers, body)
    known_path = False
    for route_method, pattern, function in _ROUTES:
        match = pattern.match(path)
        if not match:
            continue
        known_path = True
        if route_method != method:
            continue
        try:
            return 200, function(sandbox.state, request, **match.groupdict())
        except ApiError as error:
            return error.status, {"message": error.message}
    if known_path:
        return 405, {"message": "method not allowed"}
    return 404, {"message": "not found"}


@route("GET", "/updates/latest.json")
def latest_version(state, request):
    return state.latest_version()
