"""The service's state: accounts with their records, devices, stored objects.

In memory; with a state file it is loaded at start and saved after every change, so the demo
survives restarts. One lock guards everything; `changed` wakes long polls.
"""

import copy
import datetime
import json
import os
import re
import secrets
import threading


def project_version():
    """The client version written in the project's CMakeLists.txt: the demo's latest release."""
    cmake = os.path.join(os.path.dirname(__file__), "..", "..", "CMakeLists.txt")
    with open(cmake, encoding="utf-8") as source:
        return re.search(r"project\(kestrova VERSION ([0-9.]+)", source.read()).group(1)


DEFAULT_LATEST_VERSION = {
    "latest_version": project_version(),
    "minimum_supported_version": "0.2.0",
    "force_update": False,
    "size": 0,
    "download_url": "",
    "release_notes_url": "",
    "manifest_url": "",
    "routes_url": "",
    "full_manifest_url": "",
    "support_url": "",
    "package_type": "",
    "sha256": "",
    "message": "",
}

DEFAULT_REGIONS = [
    {"province": "北京", "tax_url": "https://etax.beijing.chinatax.gov.cn:8443/"},
    {"province": "上海", "tax_url": "https://etax.shanghai.chinatax.gov.cn:8443/"},
    {"province": "广东", "tax_url": "https://etax.guangdong.chinatax.gov.cn:8443/"},
    {"province": "安徽", "tax_url": "https://etax.anhui.chinatax.gov.cn:8443/"},
]

DEFAULT_ANNOUNCEMENTS = [
    {"id": "ann-1", "title": "开票客户端使用说明", "url": "https://support.kestrova.cn/guide",
     "is_pinned": True, "pin_order": 1, "active_until": "", "published_at": "2026-01-01T00:00:00+00:00"},
]

DEFAULT_SUPPORT_CONTACT = {
    "qq": "800000000", "wechat": "kestrova-support", "wechat_qr_url": "", "config_version": "1",
    "note": "工作日 9:00-18:00", "updated_at": "2026-01-01T00:00:00+00:00",
}

# What the demo shows as the support contact (the client itself has none built in); the QR
# address is a path of this sandbox, answered with its own address.
DEMO_SUPPORT_CONTACT = {
    "qq": "800000000", "wechat": "kestrova-demo", "wechat_qr_url": "/support/wechat-qr.png",
    "config_version": "1", "note": "演示环境：工作日 9:00-18:00",
    "updated_at": "2026-01-01T00:00:00+00:00",
}

PASSWORD_CHANGED_MESSAGE = "账号密码已修改，请重新登录。"
NOT_LOGGED_IN_MESSAGE = "设备未登录或登录已失效，请重新登录。"


def now_iso():
    return datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds")


def new_account(username, password, phone="", email=""):
    return {
        "username": username, "password": password, "phone": phone, "email": email,
        "password_version": 1,
        "subjects": {}, "default_subject_id": "", "products": {}, "qrcodes": {},
        "requests": {}, "tasks": {}, "events": [], "first_event_number": 1,
        "email_configs": [], "ai_policy": {"total_quota": 20, "used_count": 0}, "ai_jobs": {},
        "quota": {"remaining_count": 50, "pending_delivery_count": 0, "pdf_max_bytes": 5 * 1024 * 1024},
        "reservations": {}, "uploads": {}, "approvals": {}, "buyers": [],
    }


class ServiceState:
    def __init__(self, state_file=None):
        self.lock = threading.RLock()
        self.changed = threading.Condition(self.lock)
        self.state_file = state_file
        # When set, every tax region's site is this address (the local tax-site sandbox); kept
        # apart from the saved data, so the regions' own addresses stay in the state file.
        self.tax_site_url = ""
        self.data = {
            "latest_version": copy.deepcopy(DEFAULT_LATEST_VERSION),
            "regions": copy.deepcopy(DEFAULT_REGIONS),
            "announcements": copy.deepcopy(DEFAULT_ANNOUNCEMENTS),
            "support_contact": copy.deepcopy(DEFAULT_SUPPORT_CONTACT),
            "accounts": {}, "devices": {}, "objects": {}, "reset_codes": {},
            "counters": {}, "long_poll_seconds": 25,
            "ai": {"mode": "succeeded", "running_polls": 1, "result": None},
        }
        if state_file and os.path.exists(state_file):
            with open(state_file, encoding="utf-8") as handle:
                self.data.update(json.load(handle))

    def save(self):
        """Writes the state file (when there is one) atomically."""
        if not self.state_file:
            return
        with self.lock:
            temporary = self.state_file + ".tmp"
            with open(temporary, "w", encoding="utf-8") as handle:
                json.dump(self.data, handle, ensure_ascii=False, indent=1)
            os.replace(temporary, self.state_file)

    def notify(self):
        with self.lock:
            self.changed.notify_all()

    def snapshot(self):
        with self.lock:
            return copy.deepcopy(self.data)

    def next_id(self, prefix):
        with self.lock:
            number = self.data["counters"].get(prefix, 0) + 1
            self.data["counters"][prefix] = number
            return "%s-%d" % (prefix, number)

    @staticmethod
    def new_token():
        return secrets.token_hex(16)

    def latest_version(self):
        with self.lock:
            return copy.deepcopy(self.data["latest_version"])

    def set_latest_version(self, value):
        with self.lock:
            self.data["latest_version"] = copy.deepcopy(value)

    def tax_regions(self):
        with self.lock:
            regions = copy.deepcopy(self.data["regions"])
        if self.tax_site_url:
            for region in regions:
                region["tax_url"] = self.tax_site_url
        return regions

    def account(self, username):
        return self.data["accounts"].get(username)
