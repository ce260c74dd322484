"""E-mail configuration and the official mailbox: quota, reservations, PDF uploads, resends."""

import copy
import re

from route_table import ApiError, flag, route, text

SECRET_KEYS = ("password", "smtp_password", "auth_code", "authorization_code", "email_password")
DELIVERY_TYPES = ("resend_original", "resend_changed")


@route("GET", "/api/client/email-config/")
def fetch_email_configs(state, request, account):
    with state.lock:
        configs = copy.deepcopy(account["email_configs"])
        active = next((config for config in configs if config["is_active"]), {})
        return {"configs": configs, "config": active}


@route("POST", "/api/client/email-config/")
def save_email_config(state, request, account):
    body = request.json()
    if any(key in body for key in SECRET_KEYS):
        raise ApiError(400, "服务端不保存邮箱密码或授权码")
    # The port travels as the client keeps it: text, empty for the official mailbox.
    port = body.get("smtp_port")
    if not isinstance(port, str) or (port and not (port.isdigit() and 0 < int(port) < 65536)):
        raise ApiError(400, "SMTP端口格式错误")
    config = {
        "provider": text(body, "provider", "请选择邮箱类型"),
        "email_address": text(body, "email_address"),
        "smtp_server": text(body, "smtp_server"),
        "smtp_port": port,
        "use_ssl": flag(body, "use_ssl"),
        "is_active": True,
    }
    with state.lock:
        for existing in account["email_configs"]:
            existing["is_active"] = False
        account["email_configs"] = [existing for existing in account["email_configs"]
                                    if existing["email_address"] != config["email_address"]
                                    or existing["provider"] != config["provider"]]
        account["email_configs"].append(config)
        return {"ok": True, "config": copy.deepcopy(config)}


def quota(account):
    return copy.deepcopy(account["quota"])


@route("GET", "/api/client/official-email/quota/")
def official_quota(state, request, account):
    with state.lock:
        return {"quota": quota(account)}


def known_tasks(account, task_ids):
    if not isinstance(task_ids, list) or not task_ids or not all(isinstance(task_id, str) for task_id in task_ids):
        raise ApiError(400, "task_ids 应为非空文本列表")
    for task_id in task_ids:
        if task_id not in account["tasks"]:
            raise ApiError(404, "任务不存在")
    return task_ids


def reserve(state, account, task_ids, kind):
    if account["quota"]["remaining_count"] < len(task_ids):
        raise ApiError(400, "官方代发邮件额度不足")
    account["quota"]["remaining_count"] -= len(task_ids)
    reservation_id = state.next_id("resv")
    account["reservations"][reservation_id] = {"task_ids": list(task_ids), "kind": kind, "used": []}
    return reservation_id


@route("POST", "/api/client/official-email/preflight/")
def preflight(state, request, account):
    with state.lock:
        task_ids = known_tasks(account, request.json().get("task_ids"))
        reservation_id = reserve(state, account, task_ids, "send")
        return {"ok": True, "reservation_id": reservation_id, "reserved_count": len(task_ids),
                "quota": quota(account)}


def authorize(state, request, account, kind):
    body = request.json()
    task_id = text(body, "task_id", "缺少任务编号")
    file_name = text(body, "file_name", "缺少文件名")
    size = body.get("file_size")
    digest = text(body, "sha256")
    reservation_id = text(body, "reservation_id", "缺少额度预留编号")
    if not isinstance(size, int) or isinstance(size, bool) or size <= 0:
        raise ApiError(400, "文件大小格式错误")
    if not re.fullmatch(r"[0-9a-f]{64}", digest):
        raise ApiError(400, "sha256 格式错误")
    with state.lock:
        known_tasks(account, [task_id])
        reservation = account["reservations"].get(reservation_id)
        if reservation is None or reservation["kind"] != kind or task_id not in reservation["task_ids"]:
            raise ApiError(400, "额度预留无效")
        limit = account["quota"].get("pdf_max_bytes")
        if limit is not None and size > limit:
            raise ApiError(400, "PDF文件过大")
        key = "official-email/%s/%s/%s" % (account["username"], task_id, state.new_token()[:12])
        token = "sandbox-upload:" + state.new_token()
        account["uploads"][key] = {"task_id": task_id, "file_name": file_name, "file_size": size,
                                   "sha256": digest, "token": token, "reservation_id": reservation_id,
                                   "kind": kind, "completed": False}
        state.data["objects"].setdefault("_authorised", {})[key] = {"token": token, "file_size": size,
                                                                    "sha256": digest}
        return {"ok": True, "upload": {"key": key, "upload_url": request.base_url + "/qiniu/upload/",
                                       "upload_token": token}}


def complete(state, account, body, kind):
    task_id = text(body, "task_id", "缺少任务编号")
    key = text(body, "key", "缺少对象键")
    upload = account["uploads"].get(key)
    if upload is None or upload["task_id"] != task_id or upload["kind"] != kind:
        raise ApiError(400, "上传记录不存在")
    if key not in state.data["objects"].get("stored", {}):
        raise ApiError(400, "文件尚未上传到对象存储")
    if upload["completed"]:
        return upload
    upload["completed"] = True
    account["quota"]["pending_delivery_count"] += 1
    account["tasks"][task_id]["official_pdf_key"] = key
    return upload


@route("POST", "/api/client/official-email/uploads/authorize/")
def authorize_upload(state, request, account):
    return authorize(state, request, account, "send")


@route("POST", "/api/client/official-email/uploads/complete/")
def complete_upload(state, request, account):
    with state.lock:
        complete(state, account, request.json(), "send")
        return {"ok": True, "quota": quota(account)}


@route("POST", "/api/client/official-email/resend/prepare/")
def prepare_resend(state, request, account):
    body = request.json()
    task_id = text(body, "task_id", "缺少任务编号")
    recipient = text(body, "recipient", "请输入收件邮箱")
    delivery_type = text(body, "delivery_type")
    if delivery_type not in DELIVERY_TYPES:
        raise ApiError(400, "发送类型错误")
    with state.lock:
        known_tasks(account, [task_id])
        task = account["tasks"][task_id]
        if task["status"] != "success":
            raise ApiError(400, "只有开票成功的任务可以重发")
        reservation_id = reserve(state, account, [task_id], "resend")
        if delivery_type == "resend_original" and task.get("official_pdf_key"):
            account["quota"]["pending_delivery_count"] += 1
            account["reservations"][reservation_id]["recipient"] = recipient
            return {"ok": True, "status": "queued", "reservation_id": reservation_id, "quota": quota(account)}
        return {"ok": True, "status": "upload_required", "reservation_id": reservation_id, "quota": quota(account)}


@route("POST", "/api/client/official-email/resend/uploads/authorize/")
def authorize_resend_upload(state, request, account):
    return authorize(state, request, account, "resend")


@route("POST", "/api/client/official-email/resend/uploads/complete/")
def complete_resend_upload(state, request, account):
    body = request.json()
    recipient = text(body, "recipient", "请输入收件邮箱")
    if text(body, "delivery_type") not in DELIVERY_TYPES:
        raise ApiError(400, "发送类型错误")
    with state.lock:
        upload = complete(state, account, body, "resend")
        if upload["reservation_id"] != text(body, "reservation_id"):
            raise ApiError(400, "额度预留无效")
        upload["recipient"] = recipient
        return {"ok": True, "quota": quota(account)}
