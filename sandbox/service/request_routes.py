"""Invoice requests, the long poll, invoice tasks and their events, the result upload."""

import copy
import datetime
import time

from route_table import ApiError, decimal_text, flag, items, path_id, route, text
from state import now_iso

TERMINAL_STATUSES = ("success", "failed", "cancelled", "need_manual")
WAITING_STATUSES = ("pending", "running")
EVENTS_KEPT = 1000


# --- records -------------------------------------------------------------------------------

def subject_summary(account, subject_id):
    subject = account["subjects"].get(subject_id)
    if subject is None:
        return {"id": subject_id, "public_id": subject_id, "name": "", "tax_id": ""}
    summary = {key: subject[key] for key in ("public_id", "name", "tax_id", "province", "bank_name",
                                             "bank_account", "bank_info_preset")}
    summary["id"] = subject["public_id"]
    return summary


def remember_buyer(account, name, tax_id, email):
    if not name:
        return
    for buyer in account["buyers"]:
        if buyer["name"] == name:
            if tax_id:
                buyer["tax_id"] = tax_id
            if email and email not in buyer["emails"]:
                buyer["emails"].append(email)
            return
    account["buyers"].append({"name": name, "tax_id": tax_id, "emails": [email] if email else []})


def create_request(state, account, subject_id, buyer, total_amount, lines, note=""):
    """A buyer's submission, as the scan page would create it; wakes long polls."""
    with state.lock:
        request_id = state.next_id("req")
        account["requests"][request_id] = {
            "id": request_id,
            "status": "submitted",
            "sequence": state.data["counters"]["req"],
            "invoice_subject": subject_summary(account, subject_id),
            "buyer": {key: buyer.get(key, "") for key in ("name", "tax_id", "email", "phone")},
            "total_amount": total_amount, "note": note, "items": lines,
            "created_at": now_iso(), "account": {"username": account["username"]},
        }
        remember_buyer(account, buyer.get("name", ""), buyer.get("tax_id", ""), buyer.get("email", ""))
        state.changed.notify_all()
        return public_request(account["requests"][request_id])


def public_request(stored):
    return {key: copy.deepcopy(value) for key, value in stored.items() if key not in ("status", "sequence")}


def append_event(account, task):
    number = account["first_event_number"] + len(account["events"])
    account["events"].append({
        "event_id": "%d-0" % number, "task_id": task["task_id"], "status": task["status"],
        "updated_at": task["updated_at"], "finished_at": task["finished_at"],
        "invoice_number": task["invoice_number"], "failure_reason": task["failure_reason"],
    })
    overflow = len(account["events"]) - EVENTS_KEPT
    if overflow > 0:
        del account["events"][:overflow]
        account["first_event_number"] += overflow


def create_task(state, account, subject_id, fields, lines, source):
    with state.lock:
        task_id = state.next_id("task")
        stamp = now_iso()
        task = {
            "task_id": task_id, "status": fields.get("status", "pending"),
            "invoice_subject": subject_summary(account, subject_id),
            "buyer_name": fields.get("buyer_name", ""), "buyer_tax_id": fields.get("buyer_tax_id", ""),
            "buyer_email": fields.get("buyer_email", ""), "total_amount": fields.get("total_amount", ""),
            "note": fields.get("note", ""), "items": lines, "invoice_number": "", "local_pdf_path": "",
            "failure_reason": "", "created_at": stamp, "finished_at": "", "updated_at": stamp,
            "source": source, "logs": [],
        }
        account["tasks"][task_id] = task
        append_event(account, task)
        remember_buyer(account, task["buyer_name"], task["buyer_tax_id"], task["buyer_email"])
        return copy.deepcopy(task)


def set_task_status(account, task, status, **changes):
    task.update(changes)
    task["status"] = status
    task["updated_at"] = now_iso()
    if status in TERMINAL_STATUSES:
        task["finished_at"] = task["updated_at"]
    append_event(account, task)


def review_fields(body):
    fields = {
        "buyer_name": text(body, "buyer_name", "购买方名称不能为空"),
        "buyer_tax_id": text(body, "buyer_tax_id"),
        "buyer_email": text(body, "buyer_email"),
        "buyer_phone": text(body, "buyer_phone"),
        "total_amount": decimal_text(body, "total_amount", "开票金额格式错误"),
        "note": text(body, "note"),
    }
    return fields, items(body)


def reviewable_request(account, body):
    request_id = text(body, "request_id", "缺少申请编号")
    stored = account["requests"].get(request_id)
    if stored is None:
        raise ApiError(404, "申请不存在")
    return stored


def subject_matches(stored, subject_id):
    return not subject_id or stored["invoice_subject"].get("id") == subject_id


# --- requests ------------------------------------------------------------------------------

@route("GET", "/api/client/requests/pending/")
def pending_requests(state, request, account):
    subject_id = request.query.get("subject_id", "")
    with state.lock:
        return {"requests": [public_request(stored) for stored in account["requests"].values()
                             if stored["status"] == "submitted" and subject_matches(stored, subject_id)]}


@route("GET", "/api/client/notifications/wait/")
def wait_notifications(state, request, account):
    """Holds the call until a request newer than this device's cursor arrives or the wait ends."""
    subject_id = request.query.get("subject_id", "")
    device = state.data["devices"][request.headers.get("X-Device-ID")]
    deadline = time.monotonic() + float(state.data["long_poll_seconds"])
    with state.lock:
        cursor = device.setdefault("notification_cursor", state.data["counters"].get("req", 0))
        while True:
            news = [stored for stored in account["requests"].values()
                    if stored["sequence"] > cursor and stored["status"] == "submitted"
                    and subject_matches(stored, subject_id)]
            if news:
                device["notification_cursor"] = max(stored["sequence"] for stored in news)
                return {"requests": [public_request(stored) for stored in news]}
            left = deadline - time.monotonic()
            if left <= 0:
                return {"requests": []}
            state.changed.wait(left)


@route("POST", "/api/client/requests/save/")
def save_request(state, request, account):
    body = request.json()
    fields, lines = review_fields(body)
    with state.lock:
        stored = reviewable_request(account, body)
        if stored["status"] != "submitted":
            raise ApiError(400, "该申请当前状态不能保存")
        if account.get("stale_saves", 0) > 0:
            # A stale copy answers: the save is not applied and the request comes back as it was.
            account["stale_saves"] -= 1
            return {"ok": True, "request": public_request(stored)}
        stored["buyer"] = {"name": fields["buyer_name"], "tax_id": fields["buyer_tax_id"],
                           "email": fields["buyer_email"], "phone": fields["buyer_phone"]}
        stored["total_amount"] = fields["total_amount"]
        stored["note"] = fields["note"]
        stored["items"] = lines
        return {"ok": True, "request": public_request(stored)}


@route("POST", "/api/client/requests/approve/")
def approve_request(state, request, account):
    body = request.json()
    operation_id = text(body, "local_operation_id")
    with state.lock:
        if operation_id and operation_id in account["approvals"]:
            task = account["tasks"][account["approvals"][operation_id]]
            return {"ok": True, "task": copy.deepcopy(task), "duplicate": True}
    fields, lines = review_fields(body)
    with state.lock:
        stored = reviewable_request(account, body)
        if stored["status"] != "submitted":
            raise ApiError(400, "该申请已处理，不能重复审核")
        stored["status"] = "approved"
        task = create_task(state, account, stored["invoice_subject"].get("id", ""), fields, lines, "request")
        account["tasks"][task["task_id"]]["request_id"] = stored["id"]
        if operation_id:
            account["approvals"][operation_id] = task["task_id"]
        return {"ok": True, "task": task}


@route("POST", "/api/client/requests/delete/")
def delete_request(state, request, account):
    with state.lock:
        stored = reviewable_request(account, request.json())
        if stored["status"] != "submitted":
            raise ApiError(400, "该申请已处理，不能删除")
        stored["status"] = "deleted"
    return {"ok": True}


# --- tasks ---------------------------------------------------------------------------------

def task_in_window(task, days):
    created = datetime.datetime.fromisoformat(task["created_at"])
    return created >= datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(days=days)


@route("GET", "/api/client/tasks/pull/")
def pull_tasks(state, request, account):
    subject_id = request.query.get("subject_id", "")
    status = request.query.get("status", "")
    try:
        days = int(request.query.get("days", "30"))
    except ValueError:
        raise ApiError(400, "days 参数错误")
    with state.lock:
        result = []
        for task in account["tasks"].values():
            if subject_id and task["invoice_subject"].get("id") != subject_id:
                continue
            if status == "waiting":
                if task["status"] not in WAITING_STATUSES:
                    continue
            elif not task_in_window(task, days):
                continue
            result.append(copy.deepcopy(task))
        return {"tasks": result}


@route("GET", "/api/client/tasks/events/")
def task_events(state, request, account):
    with state.lock:
        first = account["first_event_number"]
        latest_number = first + len(account["events"]) - 1
        latest = "%d-0" % latest_number if account["events"] else ""
        last = request.query.get("last_event_id", "")
        if not last:
            return {"events": [], "latest_event_id": latest, "need_reconcile": bool(account["events"])}
        try:
            last_number = int(last.split("-")[0])
        except ValueError:
            return {"events": [], "latest_event_id": latest, "need_reconcile": True}
        if last_number < first - 1 or last_number > latest_number:
            return {"events": [], "latest_event_id": latest, "need_reconcile": True}
        events = account["events"][last_number - first + 1:]
        return {"events": copy.deepcopy(events), "latest_event_id": latest,
                "need_reconcile": bool(account.pop("reconcile_next", False))}


@route("POST", "/api/client/tasks/reconcile/")
def reconcile_tasks(state, request, account):
    task_ids = request.json().get("task_ids", [])
    if not isinstance(task_ids, list) or not all(isinstance(task_id, str) for task_id in task_ids):
        raise ApiError(400, "task_ids 应为文本列表")
    with state.lock:
        return {"tasks": [copy.deepcopy(account["tasks"][task_id]) for task_id in task_ids
                          if task_id in account["tasks"]]}


def owned_task(account, task_id):
    task = account["tasks"].get(path_id(task_id))
    if task is None:
        raise ApiError(404, "任务不存在", ok=False, error="任务不存在")
    return task


@route("POST", r"/api/client/tasks/(?P<task_id>[^/]+)/save/")
def save_task(state, request, account, task_id):
    body = request.json()
    with state.lock:
        task = owned_task(account, task_id)
        if task["status"] in TERMINAL_STATUSES:
            return {"ok": False, "error": "任务已结束，不能修改"}
        for key in ("buyer_name", "buyer_tax_id", "buyer_email", "note"):
            task[key] = text(body, key)
        task["total_amount"] = decimal_text(body, "total_amount", "开票金额格式错误")
        task["items"] = items(body)
        task["updated_at"] = now_iso()
        return {"ok": True}


def result_logs(body):
    logs = body.get("logs", [])
    if not isinstance(logs, list) or not all(isinstance(entry, dict) and set(entry) == {"level", "message"}
                                             for entry in logs):
        raise ApiError(400, "logs 格式错误", ok=False, error="logs 格式错误")
    return logs


@route("POST", r"/api/executor/tasks/(?P<task_id>[^/]+)/complete/")
def complete_task(state, request, account, task_id):
    body = request.json()
    logs = result_logs(body)
    with state.lock:
        task = owned_task(account, task_id)
        if task["status"] in ("cancelled",):
            return {"ok": False, "error": "任务已取消"}
        invoice_number = text(body, "invoice_number")
        if not invoice_number:
            return {"ok": False, "error": "缺少发票号码"}
        task["logs"].extend(logs)
        set_task_status(account, task, "success", invoice_number=invoice_number,
                        local_pdf_path=text(body, "local_path"), file_name=text(body, "file_name"),
                        failure_reason="")
        return {"ok": True}


@route("POST", r"/api/executor/tasks/(?P<task_id>[^/]+)/fail/")
def fail_task(state, request, account, task_id):
    body = request.json()
    logs = result_logs(body)
    need_manual = flag(body, "need_manual")
    with state.lock:
        task = owned_task(account, task_id)
        if task["status"] == "success":
            return {"ok": False, "error": "任务已开票成功"}
        task["logs"].extend(logs)
        set_task_status(account, task, "need_manual" if need_manual else "failed",
                        failure_reason=text(body, "failure_reason"))
        return {"ok": True}
