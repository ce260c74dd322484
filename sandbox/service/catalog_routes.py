"""Manual entry with the AI recognition job, subjects, products, QR codes, regions, notices."""

import copy
import re
import struct
import zlib

import request_routes
from route_table import ApiError, RawReply, decimal_text, flag, items, path_id, route, text


# --- invoice subjects ----------------------------------------------------------------------

SUBJECT_FIELDS = ("name", "province", "bank_name", "bank_account", "tax_id", "contact_name", "contact_phone")


def record_to_save(state, table, body, prefix, missing_message):
    """A copy of the record a save edits (by "public_id"), or a new one with a fresh id; the
    caller stores it once it is valid, so a refused save changes nothing."""
    public_id = text(body, "public_id")
    if public_id:
        if public_id not in table:
            raise ApiError(404, missing_message)
        return copy.deepcopy(table[public_id])
    return {"public_id": state.next_id(prefix)}


def subject_record(account, subject):
    record = copy.deepcopy(subject)
    record["is_default"] = subject["public_id"] == account["default_subject_id"]
    return record


def store_subject(state, account, body):
    with state.lock:
        subject = record_to_save(state, account["subjects"], body, "sub", "开票主体不存在")
        for key in SUBJECT_FIELDS:
            subject[key] = text(body, key)
        if not subject["name"]:
            raise ApiError(400, "主体名称不能为空")
        if not re.fullmatch(r"[0-9A-Z]{15,20}", subject["tax_id"]):
            raise ApiError(400, "纳税人识别号格式不正确")
        subject["bank_info_preset"] = flag(body, "bank_info_preset")
        account["subjects"][subject["public_id"]] = subject
        if not account["default_subject_id"]:
            account["default_subject_id"] = subject["public_id"]
        return subject_record(account, subject)


@route("GET", "/api/client/subjects/")
def fetch_subjects(state, request, account):
    with state.lock:
        return {"subjects": [subject_record(account, subject) for subject in account["subjects"].values()]}


@route("POST", "/api/client/subjects/save/")
def save_subject(state, request, account):
    return {"ok": True, "subject": store_subject(state, account, request.json())}


@route("POST", r"/api/client/subjects/(?P<subject_id>[^/]+)/update/")
def update_subject(state, request, account, subject_id):
    body = request.json()
    with state.lock:
        subject = account["subjects"].get(path_id(subject_id))
        if subject is None:
            raise ApiError(404, "开票主体不存在")
        subject["bank_name"] = text(body, "bank_name")
        subject["bank_account"] = text(body, "bank_account")
        subject["bank_info_preset"] = flag(body, "bank_info_preset")
    return {"ok": True}


def known_subject(account, body):
    subject_id = text(body, "subject_id", "缺少开票主体")
    if subject_id not in account["subjects"]:
        raise ApiError(404, "开票主体不存在")
    return subject_id


@route("POST", "/api/client/subjects/set-default/")
def set_default_subject(state, request, account):
    with state.lock:
        account["default_subject_id"] = known_subject(account, request.json())
    return {"ok": True}


@route("POST", "/api/client/subjects/delete/")
def delete_subject(state, request, account):
    with state.lock:
        subject_id = known_subject(account, request.json())
        if any(qrcode["invoice_subject_id"] == subject_id for qrcode in account["qrcodes"].values()):
            raise ApiError(400, "该主体仍有二维码使用，不能删除")
        del account["subjects"][subject_id]
        if account["default_subject_id"] == subject_id:
            account["default_subject_id"] = next(iter(account["subjects"]), "")
    return {"ok": True}


# --- products ------------------------------------------------------------------------------

def store_product(state, account, body):
    with state.lock:
        product = record_to_save(state, account["products"], body, "prod", "商品不存在")
        product["name"] = text(body, "name", "商品名称不能为空")
        for key in ("search_keyword", "spec", "unit"):
            product[key] = text(body, key)
        product["default_quantity"] = decimal_text(body, "default_quantity", "默认数量格式错误", allow_empty=True)
        product["default_unit_price"] = decimal_text(body, "default_unit_price", "默认单价格式错误", allow_empty=True)
        for key in ("allow_quantity_edit", "allow_price_edit", "allow_amount_edit"):
            product[key] = flag(body, key)
        account["products"][product["public_id"]] = product
        return copy.deepcopy(product)


@route("GET", "/api/client/products/")
def fetch_products(state, request, account):
    with state.lock:
        return {"products": copy.deepcopy(list(account["products"].values()))}


@route("POST", "/api/client/products/save/")
def save_product(state, request, account):
    return {"ok": True, "product": store_product(state, account, request.json())}


@route("POST", "/api/client/products/delete/")
def delete_product(state, request, account):
    product_id = text(request.json(), "product_id", "缺少商品编号")
    with state.lock:
        if account["products"].pop(product_id, None) is None:
            raise ApiError(404, "商品不存在")
    return {"ok": True}


# --- QR codes ------------------------------------------------------------------------------

def qrcode_record(account, qrcode):
    record = copy.deepcopy(qrcode)
    record["invoice_subject_name"] = account["subjects"].get(qrcode["invoice_subject_id"], {}).get("name", "")
    record["default_product_name"] = account["products"].get(qrcode["default_product_id"], {}).get("name", "")
    return record


def store_qrcode(state, account, body, base_url):
    with state.lock:
        qrcode = record_to_save(state, account["qrcodes"], body, "qr", "二维码不存在")
        qrcode.setdefault("scan_url", "%s/scan/%s/" % (base_url, qrcode["public_id"]))
        qrcode["name"] = text(body, "name", "二维码名称不能为空")
        qrcode["invoice_subject_id"] = text(body, "invoice_subject_id", "请选择开票主体")
        if qrcode["invoice_subject_id"] not in account["subjects"]:
            raise ApiError(404, "开票主体不存在")
        qrcode["default_product_id"] = text(body, "default_product_id")
        if qrcode["default_product_id"] and qrcode["default_product_id"] not in account["products"]:
            raise ApiError(404, "商品不存在")
        qrcode["allow_buyer_email_blank"] = flag(body, "allow_buyer_email_blank")
        account["qrcodes"][qrcode["public_id"]] = qrcode
        return qrcode_record(account, qrcode)


@route("GET", "/api/client/qrcodes/")
def fetch_qrcodes(state, request, account):
    with state.lock:
        return {"qrcodes": [qrcode_record(account, qrcode) for qrcode in account["qrcodes"].values()]}


@route("POST", "/api/client/qrcodes/save/")
def save_qrcode(state, request, account):
    return {"ok": True, "qrcode": store_qrcode(state, account, request.json(), request.base_url)}


@route("POST", "/api/client/qrcodes/delete/")
def delete_qrcode(state, request, account):
    qrcode_id = text(request.json(), "qrcode_id", "缺少二维码编号")
    with state.lock:
        if account["qrcodes"].pop(qrcode_id, None) is None:
            raise ApiError(404, "二维码不存在")
    return {"ok": True}


def png_image(width, height, seed):
    """A small grey-scale PNG whose pixels depend on the seed text (stands in for the QR image)."""
    rows = b""
    digest = zlib.crc32(seed.encode("utf-8"))
    for y in range(height):
        rows += b"\x00" + bytes(((x * 7 + y * 13 + digest) % 2) * 255 for x in range(width))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


@route("GET", r"/api/client/qrcodes/(?P<qrcode_id>[^/]+)/download/")
def download_qrcode(state, request, account, qrcode_id):
    with state.lock:
        qrcode = account["qrcodes"].get(path_id(qrcode_id))
        if qrcode is None:
            raise ApiError(404, "二维码不存在")
        return RawReply("image/png", png_image(21, 21, qrcode["scan_url"]))


# --- manual entry --------------------------------------------------------------------------

def ai_policy(account):
    policy = account["ai_policy"]
    return {"total_quota": policy["total_quota"], "used_count": policy["used_count"],
            "remaining_quota": max(policy["total_quota"] - policy["used_count"], 0)}


@route("GET", "/api/client/manual-entry/bootstrap/")
def manual_entry_bootstrap(state, request, account):
    with state.lock:
        return {
            "subjects": [subject_record(account, subject) for subject in account["subjects"].values()],
            "products": copy.deepcopy(list(account["products"].values())),
            "qrcodes": [qrcode_record(account, qrcode) for qrcode in account["qrcodes"].values()],
            "ai_policy": ai_policy(account),
        }


@route("GET", "/api/client/manual-entry/buyers/search/")
def buyer_search(state, request, account):
    prefix = request.query.get("q", "").strip()
    with state.lock:
        if not prefix:
            return {"results": []}
        return {"results": [copy.deepcopy(buyer) for buyer in account["buyers"] if buyer["name"].startswith(prefix)][:10]}


def recognise(raw_text):
    """A crude stand-in for the AI: picks tax id, e-mail, amount and a company name from text."""
    tax_id = re.search(r"\b[0-9A-Z]{18}\b", raw_text)
    email = re.search(r"[\w.+-]+@[\w-]+\.[\w.]+", raw_text)
    amount = re.search(r"(\d+(?:\.\d{1,2})?)\s*元", raw_text)
    name = re.search(r"([\u4e00-\u9fff（）()]{2,}(?:公司|中心|店|厂))", raw_text)
    return {
        "buyer_name": name.group(1) if name else "",
        "buyer_tax_id": tax_id.group(0) if tax_id else "",
        "buyer_email": email.group(0) if email else "",
        "total_amount": amount.group(1) if amount else "",
    }


@route("POST", "/api/client/manual-entry/ai/jobs/")
def ai_job_create(state, request, account):
    raw_text = text(request.json(), "raw_text", "请输入要识别的内容")
    with state.lock:
        policy = account["ai_policy"]
        if policy["used_count"] >= policy["total_quota"]:
            raise ApiError(400, "AI识别次数已用完")
        policy["used_count"] += 1
        job_id = state.next_id("aijob")
        ai = state.data["ai"]
        account["ai_jobs"][job_id] = {"raw_text": raw_text, "polls_left": int(ai["running_polls"]),
                                      "mode": ai["mode"], "result": ai["result"]}
        return {"ok": True, "job_id": job_id, "ai_policy": ai_policy(account)}


@route("GET", r"/api/client/manual-entry/ai/jobs/(?P<job_id>[^/]+)/")
def ai_job_detail(state, request, account, job_id):
    """running for the configured number of polls, then the configured outcome."""
    with state.lock:
        job = account["ai_jobs"].get(path_id(job_id))
        if job is None:
            raise ApiError(404, "识别任务不存在")
        if job["polls_left"] > 0:
            job["polls_left"] -= 1
            return {"job": {"status": "running", "result": {}, "error_message": ""}}
        if job["mode"] == "failed":
            return {"job": {"status": "failed", "result": {}, "error_message": "无法识别开票信息"}}
        if job["mode"] == "busy":
            return {"job": {"status": "busy", "result": {}, "error_message": "AI服务繁忙，请稍后重试"}}
        result = job["result"] if job["result"] is not None else recognise(job["raw_text"])
        return {"job": {"status": "succeeded", "result": copy.deepcopy(result), "error_message": "",
                        "ai_log_id": job_id}}


@route("POST", "/api/client/manual-entry/tasks/create/")
def manual_task_create(state, request, account):
    body = request.json()
    source = text(body, "source")
    if source not in ("client_ai", "client_manual"):
        raise ApiError(400, "来源参数错误")
    fields = {
        "buyer_name": text(body, "buyer_name", "购买方名称不能为空"),
        "buyer_tax_id": text(body, "buyer_tax_id"),
        "buyer_email": text(body, "buyer_email"),
        "total_amount": decimal_text(body, "total_amount", "开票金额格式错误"),
        "note": text(body, "note"),
    }
    lines = items(body)
    with state.lock:
        subject_id = text(body, "invoice_subject_id", "请选择开票主体")
        if subject_id not in account["subjects"]:
            raise ApiError(404, "开票主体不存在")
        ai_log_id = text(body, "ai_log_id")
        if ai_log_id and ai_log_id not in account["ai_jobs"]:
            raise ApiError(400, "AI识别记录不存在")
        task = request_routes.create_task(state, account, subject_id, fields, lines, source)
        return {"ok": True, "task": task}


# --- regions, announcements, support -------------------------------------------------------

@route("GET", "/api/client/tax-regions/")
def tax_regions(state, request, account):
    return {"regions": state.tax_regions()}


@route("GET", "/api/client/sidebar-announcements/")
def announcements(state, request, account):
    with state.lock:
        return {"announcements": copy.deepcopy(state.data["announcements"])}


@route("GET", "/api/client/support-contact/", auth=False)
def support_contact(state, request, account):
    """The contact as configured; a QR address given as a path is served by this sandbox."""
    with state.lock:
        contact = copy.deepcopy(state.data["support_contact"])
    qr_url = contact.get("wechat_qr_url", "")
    if isinstance(qr_url, str) and qr_url.startswith("/"):
        contact["wechat_qr_url"] = request.base_url + qr_url
    return {"contact": contact}


@route("GET", "/support/wechat-qr.png", auth=False)
def support_qr_image(state, request, account):
    return RawReply("image/png", png_image(42, 42, "support"))
