"""The service's endpoints: each request dispatched through the table the endpoint modules fill."""

# The endpoint modules register their handlers in the table when they are imported.
import account_routes  # noqa: F401
import catalog_routes  # noqa: F401
import mail_routes  # noqa: F401
import object_storage  # noqa: F401
import request_routes  # noqa: F401
from route_table import ROUTES, ApiError, Request, route
from state import NOT_LOGGED_IN_MESSAGE, PASSWORD_CHANGED_MESSAGE


def authenticate(state, headers):
    device_id = headers.get("X-Device-ID") or ""
    token = headers.get("X-Device-Token") or ""
    device = state.data["devices"].get(device_id)
    if not device_id or device is None or device["token"] != token:
        raise ApiError(401, NOT_LOGGED_IN_MESSAGE)
    account = state.account(device["username"])
    if account is None:
        raise ApiError(401, NOT_LOGGED_IN_MESSAGE)
    if device["password_version"] != account["password_version"]:
        raise ApiError(401, PASSWORD_CHANGED_MESSAGE, error="password_changed")
    return account


def dispatch(sandbox, method, path, query, headers, body, base_url):
    request = Request(method, path, query, headers, body, base_url)
    known_path = False
    for route_method, pattern, auth, function in ROUTES:
        match = pattern.match(path)
        if not match:
            continue
        known_path = True
        if route_method != method:
            continue
        state = sandbox.state
        try:
            with state.lock:
                account = authenticate(state, headers) if auth else None
            reply = function(state, request, account, **match.groupdict())
            if method != "GET":
                state.save()
            return 200, reply
        except ApiError as error:
            reply = {"message": error.message}
            reply.update(error.extra)
            return error.status, reply
    if known_path:
        return 405, {"message": "method not allowed"}
    return 404, {"message": "接口不存在"}


@route("GET", "/updates/latest.json", auth=False)
def latest_version(state, request, account):
    return state.latest_version()
