"""The table of endpoints (method, path pattern) to handler, which the endpoint modules fill, and
the helpers their handlers read requests with."""

import json
import re
from decimal import Decimal, InvalidOperation
from urllib.parse import parse_qsl


class ApiError(Exception):
    """A refusal of the service: answered with the status and {"message": ...} (plus extra members)."""

    def __init__(self, status, message, **extra):
        super().__init__(message)
        self.status = status
        self.message = message
        self.extra = extra


class RawReply:
    def __init__(self, content_type, data):
        self.content_type = content_type
        self.data = data


class Request:
    def __init__(self, method, path, query, headers, body, base_url):
        self.method = method
        self.path = path
        self.query = dict(parse_qsl(query, keep_blank_values=True))
        self.headers = headers
        self.raw_body = body
        self.base_url = base_url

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


def text(body, key, required_message=None):
    value = body.get(key, "")
    if value is None:
        value = ""
    if not isinstance(value, str):
        raise ApiError(400, "字段 %s 应为文本" % key)
    value = value.strip()
    if required_message and not value:
        raise ApiError(400, required_message)
    return value


def flag(body, key, default=False):
    value = body.get(key, default)
    if not isinstance(value, bool):
        raise ApiError(400, "字段 %s 应为布尔值" % key)
    return value


def decimal_text(body, key, message, allow_empty=False):
    value = body.get(key, "")
    if not isinstance(value, str):
        raise ApiError(400, message)
    if allow_empty and value == "":
        return value
    try:
        number = Decimal(value)
    except InvalidOperation:
        raise ApiError(400, message)
    if not number.is_finite() or number < 0:
        raise ApiError(400, message)
    return value


def items(body, required=True):
    """Validates a list of invoice lines: records of strings with decimal amounts."""
    value = body.get("items", [])
    if not isinstance(value, list) or (required and not value):
        raise ApiError(400, "发票明细不能为空")
    lines = []
    for entry in value:
        if not isinstance(entry, dict):
            raise ApiError(400, "发票明细格式错误")
        line = {}
        for key in ("product_id", "product_name", "search_keyword", "spec", "unit", "quantity", "unit_price", "amount"):
            field = entry.get(key, "")
            if not isinstance(field, str):
                raise ApiError(400, "发票明细字段 %s 应为文本" % key)
            line[key] = field
        if not line["product_name"]:
            raise ApiError(400, "商品名称不能为空")
        decimal_text(line, "amount", "明细金额格式错误")
        decimal_text(line, "quantity", "数量格式错误", allow_empty=True)
        decimal_text(line, "unit_price", "单价格式错误", allow_empty=True)
        lines.append(line)
    return lines


def path_id(value):
    """Ids in paths are plain tokens: anything else means the client built a wrong path."""
    if not value or not re.fullmatch(r"[A-Za-z0-9_.\-]+", value) or ".." in value:
        raise ApiError(400, "无效的编号")
    return value


ROUTES = []


def route(method, pattern, auth=True):
    """Registers handler(state, request, account, **path_groups); account is None when auth=False."""
    compiled = re.compile("^" + pattern + "$")

    def register(function):
        ROUTES.append((method, compiled, auth, function))
        return function

    return register
