"""The control interface under /__sandbox__/ for tests and the demo (never recorded).

    GET  requests[?since=N]   the request log: {"requests": [...]}
    POST requests/clear       empties the log
    POST faults               adds a fault (see faults.py): {"kind": ..., "path": ..., ...}
    POST faults/clear         removes every fault (and releases held requests)
    POST faults/release       lets every request held by a "hold" fault go on
    GET  faults/held          how many requests are held now: {"held": N}
    GET  state                the whole state
    POST latest_version       replaces the release information object
    POST seed                 an account with subjects, products, QR codes:
                              {"username", "password", "email", "phone", "subjects": [...],
                               "products": [...], "qrcodes": [... "subject_index", "product_index"]}
    POST demo_account         the demo account (demo / demo123) with its subject, products, QR code and
                              known buyer, without requests: {"subjects": [...], "products": [...], ...}
    POST buyer_request        a buyer's submission: {"username", "subject_id", "buyer": {...},
                              "total_amount", "items", "note"}
    POST change_password      as if changed elsewhere: {"username", "new_password"}
    POST console_task         a task made in the web console: {"username", "subject_id", ...task fields}
    POST task_status          the web console changes a task: {"username", "task_id", "status", ...}
    POST trim_events          forgets an account's event history: {"username"}
    POST reconcile_next       the next event reply asks for a reconcile: {"username"}
    POST stale_save           the next N request saves are not applied and are answered with the
                              request as it was: {"username", "times": N (default 1)}
    POST quota                sets official-mail quota members: {"username", "remaining_count": N, ...};
                              a null value removes the member from the answers
    POST ai                   the recognition's behaviour: {"mode": "succeeded"|"failed"|"busy",
                              "running_polls": N, "result": {...} or null}
    POST long_poll_seconds    how long a wait is held: {"seconds": S}
    POST support_contact      replaces the support contact answer (a QR address that is a path,
                              such as /support/wechat-qr.png, is served by the sandbox)
    GET  objects              the objects stored by the object-storage endpoint
    GET  reset_code?email=E   the password-reset code mailed to E
    GET  buyer_requests       the demo buyers' producer: {"enabled", "min_seconds", "max_seconds", ...}
    POST buyer_requests       switches it: {"enabled": true|false, "min_seconds": S, "max_seconds": S}
                              (see buyer_requests.py; only with --demo)
    POST releases...          the update host's published folder and switches (release_routes.py)
"""

import json
from urllib.parse import parse_qsl

import account_routes
import catalog_routes
import release_routes
import request_routes
from state import DEMO_SUPPORT_CONTACT, new_account


# The demo merchant is one of the tax-site sandbox's taxpayers (same name, number and bank), and
# its products name that taxpayer's catalogue entries, so its invoices can be issued there.
DEMO_ACCOUNT = {
    "username": "demo", "password": "demo123", "email": "demo@example.cn", "phone": "13800000000",
    "subjects": [{"name": "合肥启明信息技术有限公司", "tax_id": "91340100MA2QM0002Y", "province": "安徽",
                  "bank_name": "中国工商银行合肥高新区支行", "bank_account": "1302010109000012345",
                  "contact_name": "王经理", "contact_phone": "0551-65550000"}],
    "products": [{"name": "软件开发服务", "search_keyword": "*信息技术服务*软件开发服务", "unit": "项",
                  "default_quantity": "1", "default_unit_price": "", "allow_amount_edit": True},
                 {"name": "咨询服务", "search_keyword": "*现代服务*咨询服务", "unit": "次",
                  "default_quantity": "1", "default_unit_price": "500", "allow_quantity_edit": True}],
    "qrcodes": [{"name": "前台收银", "subject_index": 0, "product_index": 0}],
    "buyers": [{"name": "上海明远贸易有限公司", "tax_id": "91310000MA1MY0001A",
                "email": "finance@mingyuan.example.com"}],
}
DEMO_REQUESTS = [
    ({"name": "上海明远贸易有限公司", "tax_id": "91310000MA1MY0001A", "email": "finance@mingyuan.example.com"},
     "1280.00"),
    ({"name": "南京云帆科技有限公司", "tax_id": "91320100MA1YF0003C", "email": "ap@yunfan.example.com"}, "399.50"),
]


class ControlError(Exception):
    pass


def account_of(sandbox, payload):
    account = sandbox.state.account(payload.get("username", ""))
    if account is None:
        raise ControlError("no account %r" % payload.get("username"))
    return account


def seed(sandbox, payload):
    state = sandbox.state
    with state.lock:
        username = payload["username"]
        account = state.account(username)
        if account is None:
            account = new_account(username, payload["password"], payload.get("phone", ""), payload.get("email", ""))
            state.data["accounts"][username] = account
        subjects = [catalog_routes.store_subject(state, account, body)["public_id"]
                    for body in payload.get("subjects", [])]
        products = [catalog_routes.store_product(state, account, body)["public_id"]
                    for body in payload.get("products", [])]
        qrcodes = []
        for body in payload.get("qrcodes", []):
            body = dict(body)
            if "subject_index" in body:
                body["invoice_subject_id"] = subjects[body.pop("subject_index")]
            if "product_index" in body:
                body["default_product_id"] = products[body.pop("product_index")]
            qrcodes.append(catalog_routes.store_qrcode(state, account, body, sandbox.base_url)["public_id"])
        for buyer in payload.get("buyers", []):
            request_routes.remember_buyer(account, buyer.get("name", ""), buyer.get("tax_id", ""),
                                          buyer.get("email", ""))
        return {"subjects": subjects, "products": products, "qrcodes": qrcodes}


def seed_demo(sandbox):
    """The demo account with its records and two buyer requests waiting for review."""
    ids = seed(sandbox, DEMO_ACCOUNT)
    account = sandbox.state.account(DEMO_ACCOUNT["username"])
    for buyer, amount in DEMO_REQUESTS:
        product = DEMO_ACCOUNT["products"][0]
        line = {"product_id": ids["products"][0], "product_name": product["name"],
                "search_keyword": product["search_keyword"], "spec": "", "unit": product["unit"], "quantity": "1",
                "unit_price": amount, "amount": amount}
        request_routes.create_request(sandbox.state, account, ids["subjects"][0], buyer, amount, [line])
    with sandbox.state.lock:
        sandbox.state.data["support_contact"] = dict(DEMO_SUPPORT_CONTACT)
    sandbox.state.save()


def buyer_requests(sandbox, method, payload):
    producer = sandbox.buyer_requests
    if method == "GET":
        return producer.settings() if producer else {"enabled": False, "produced": 0}
    if method != "POST":
        raise ControlError("unknown control request %s buyer_requests" % method)
    if producer is None:
        raise ControlError("no buyer requests without --demo")
    return producer.configure(payload)


def task_status(sandbox, payload):
    state = sandbox.state
    with state.lock:
        account = account_of(sandbox, payload)
        task = account["tasks"].get(payload["task_id"])
        if task is None:
            raise ControlError("no task %r" % payload["task_id"])
        changes = {key: payload[key] for key in ("invoice_number", "failure_reason") if key in payload}
        request_routes.set_task_status(account, task, payload["status"], **changes)
        return {"task": task}


def handle(sandbox, method, name, query, body):
    try:
        payload = json.loads(body.decode("utf-8")) if body else {}
    except (UnicodeDecodeError, ValueError):
        return 400, {"message": "control body is not JSON"}
    params = dict(parse_qsl(query))
    state = sandbox.state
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
        if method == "POST" and name == "faults/release":
            sandbox.faults.release()
            return 200, {"ok": True}
        if method == "GET" and name == "faults/held":
            return 200, {"held": sandbox.faults.held()}
        if method == "GET" and name == "state":
            return 200, state.snapshot()
        if method == "GET" and name == "objects":
            with state.lock:
                return 200, {"objects": dict(state.data["objects"].get("stored", {}))}
        if name == "buyer_requests":
            return 200, buyer_requests(sandbox, method, payload)
        if method == "GET" and name == "reset_code":
            with state.lock:
                return 200, {"code": state.data["reset_codes"].get(params.get("email", "").lower(), "")}
        if method != "POST":
            raise ControlError("unknown control request %s %s" % (method, name))
        reply = post(sandbox, name, payload)
        state.save()
        return 200, reply
    except (ControlError, KeyError, ValueError, TypeError, IndexError) as error:
        return 400, {"message": "bad control request: %s" % error}
    except request_routes.ApiError as error:
        return 400, {"message": error.message}


def post(sandbox, name, payload):
    state = sandbox.state
    if name.startswith("releases"):
        return release_routes.control(sandbox.releases, name, payload)
    if name == "latest_version":
        state.set_latest_version(payload)
        return {"ok": True}
    if name == "seed":
        return seed(sandbox, payload)
    if name == "demo_account":
        return seed(sandbox, DEMO_ACCOUNT)
    if name == "buyer_request":
        account = account_of(sandbox, payload)
        request = request_routes.create_request(state, account, payload.get("subject_id", ""),
                                                payload.get("buyer", {}), payload.get("total_amount", ""),
                                                payload.get("items", []), payload.get("note", ""))
        return {"request": request}
    if name == "change_password":
        with state.lock:
            account_routes.set_password(account_of(sandbox, payload), payload["new_password"])
        return {"ok": True}
    if name == "console_task":
        account = account_of(sandbox, payload)
        return {"task": request_routes.create_task(state, account, payload.get("subject_id", ""), payload,
                                                   payload.get("items", []), "web_console")}
    if name == "task_status":
        return task_status(sandbox, payload)
    if name == "trim_events":
        with state.lock:
            account = account_of(sandbox, payload)
            account["first_event_number"] += len(account["events"])
            account["events"].clear()
        return {"ok": True}
    if name == "reconcile_next":
        with state.lock:
            account_of(sandbox, payload)["reconcile_next"] = True
        return {"ok": True}
    if name == "stale_save":
        with state.lock:
            account_of(sandbox, payload)["stale_saves"] = int(payload.get("times", 1))
        return {"ok": True}
    if name == "quota":
        with state.lock:
            quota = account_of(sandbox, payload)["quota"]
            for key in ("remaining_count", "pending_delivery_count", "pdf_max_bytes"):
                if key in payload and payload[key] is None:
                    quota.pop(key, None)
                elif key in payload:
                    quota[key] = int(payload[key])
            return {"quota": dict(quota)}
    if name == "ai":
        with state.lock:
            state.data["ai"].update({key: payload[key] for key in ("mode", "running_polls", "result") if key in payload})
        return {"ok": True}
    if name == "support_contact":
        with state.lock:
            state.data["support_contact"] = dict(payload)
        return {"ok": True}
    if name == "long_poll_seconds":
        with state.lock:
            state.data["long_poll_seconds"] = float(payload["seconds"])
        state.notify()
        return {"ok": True}
    raise ControlError("unknown control request POST %s" % name)
