"""Accounts and devices: register, login, profile, password change and reset."""

import re

from route_table import ApiError, route, text
from state import new_account

EMAIL_PATTERN = re.compile(r"^[^@\s]+@[^@\s]+\.[^@\s]+$")


def check_new_password(password, confirm):
    if len(password) < 6:
        raise ApiError(400, "密码至少6位")
    if password != confirm:
        raise ApiError(400, "两次输入的密码不一致")


@route("POST", "/api/client/register/", auth=False)
def register(state, request, account):
    body = request.json()
    username = text(body, "username", "用户名不能为空")
    password = body.get("password") or ""
    check_new_password(password, body.get("password_confirm") or "")
    email = text(body, "email")
    if email and not EMAIL_PATTERN.match(email):
        raise ApiError(400, "邮箱格式不正确")
    with state.lock:
        if state.account(username) is not None:
            raise ApiError(400, "用户名已存在")
        state.data["accounts"][username] = new_account(username, password, text(body, "phone"), email)
    return {"ok": True, "message": "注册成功"}


@route("POST", "/api/client/login/", auth=False)
def login(state, request, account):
    body = request.json()
    username = text(body, "username", "请输入用户名")
    password = body.get("password") or ""
    with state.lock:
        account = state.account(username)
        if account is None or account["password"] != password:
            raise ApiError(400, "用户名或密码错误")
        device_id = state.next_id("dev")
        token = state.new_token()
        state.data["devices"][device_id] = {
            "token": token, "username": username, "password_version": account["password_version"],
            "device_name": text(body, "device_name"), "device_uid": text(body, "device_uid"),
            "version": text(body, "version"),
            # The long poll reports requests that arrive after the login.
            "notification_cursor": state.data["counters"].get("req", 0),
        }
        return {"device_id": device_id, "device_token": token, "account": {"username": username}}


def profile_of(account):
    return {"username": account["username"], "phone": account["phone"], "email": account["email"]}


@route("GET", "/api/client/account/profile/")
def fetch_profile(state, request, account):
    with state.lock:
        return {"profile": profile_of(account)}


@route("POST", "/api/client/account/profile/")
def save_profile(state, request, account):
    body = request.json()
    email = text(body, "email")
    if email and not EMAIL_PATTERN.match(email):
        raise ApiError(400, "邮箱格式不正确")
    with state.lock:
        account["phone"] = text(body, "phone")
        account["email"] = email
        return {"profile": profile_of(account)}


def set_password(account, password):
    """Every device logged in with the old password is logged out by the version bump."""
    account["password"] = password
    account["password_version"] += 1


@route("POST", "/api/client/account/password/change/")
def change_password(state, request, account):
    body = request.json()
    with state.lock:
        if (body.get("old_password") or "") != account["password"]:
            raise ApiError(400, "原密码错误")
        new_password = body.get("new_password") or ""
        check_new_password(new_password, body.get("new_password_confirm") or "")
        set_password(account, new_password)
    return {"ok": True}


def account_by_email(state, email):
    for account in state.data["accounts"].values():
        if email and account["email"].lower() == email.lower():
            return account
    return None


@route("POST", "/api/client/account/password/reset/request/", auth=False)
def request_reset_code(state, request, account):
    email = text(request.json(), "email", "请输入邮箱")
    with state.lock:
        if account_by_email(state, email) is None:
            raise ApiError(400, "该邮箱未绑定账号")
        code = "%06d" % (int(state.new_token()[:8], 16) % 1000000)
        state.data["reset_codes"][email.lower()] = code
    return {"ok": True}


@route("POST", "/api/client/account/password/reset/confirm/", auth=False)
def confirm_reset_code(state, request, account):
    body = request.json()
    email = text(body, "email", "请输入邮箱")
    with state.lock:
        target = account_by_email(state, email)
        expected = state.data["reset_codes"].get(email.lower())
        if target is None or not expected or expected != text(body, "code"):
            raise ApiError(400, "验证码错误或已过期")
        new_password = body.get("new_password") or ""
        check_new_password(new_password, body.get("new_password_confirm") or "")
        set_password(target, new_password)
        del state.data["reset_codes"][email.lower()]
    return {"ok": True}
