"""Buyers who keep scanning the demo merchant's QR codes: a new invoice request now and then.

The producer runs on its own thread and creates, every min_seconds to max_seconds (20 to 60 by
default), one request for the account: one of its invoice subjects, one line of one of its
products (now and then two or three lines), a buyer from a list of plausible companies, and on
each line a quantity and an amount that agree with each other. It is
switched on and off (and its pace changed) through the control interface:
    GET  /__sandbox__/buyer_requests   {"enabled", "min_seconds", "max_seconds", "produced", "username"}
    POST /__sandbox__/buyer_requests   {"enabled": false} and/or {"min_seconds": S, "max_seconds": S}
"""

import random
import sys
import threading
import time
from decimal import ROUND_HALF_UP, Decimal

import request_routes

CENT = Decimal("0.01")

# Companies with unified social credit codes in the right form and invoice mailboxes. The first
# three are buyers the tax-site sandbox knows, so their numbers are filled in there.
BUYERS = [
    ("上海明远贸易有限公司", "91310000MA1MY0001A", "finance@mingyuan.example.com"),
    ("杭州拾光文化传媒有限公司", "91330100MA2SG0002B", "caiwu@shiguang.example.com"),
    ("南京云帆科技有限公司", "91320100MA1YF0003C", "ap@yunfan.example.com"),
    ("苏州恒远精密机械有限公司", "91320500MA1HY0004D", "invoice@hengyuan.example.com"),
    ("武汉楚天物流有限公司", "91420100MA4CT0005E", "fapiao@chutian.example.com"),
    ("成都锦程餐饮管理有限公司", "91510100MA6JC0006F", "cw@jincheng.example.com"),
    ("广州南方宏图广告有限公司", "91440101MA5NF0007G", "finance@hongtu.example.com"),
    ("北京智联星辰咨询有限公司", "91110108MA0ZL0008H", "zhangwu@xingchen.example.com"),
    ("合肥徽商供应链管理有限公司", "91340100MA2HS0009J", "invoice@huishang.example.com"),
    ("深圳前海数智科技有限公司", "91440300MA5QH0010K", "ap@shuzhi.example.com"),
    ("西安长安文旅发展有限公司", "91610100MA6CA0011L", "caiwu@changan.example.com"),
    ("青岛海之蓝水产有限公司", "91370200MA3HL0012M", "finance@haizhilan.example.com"),
]
# How many lines a request has: mostly one, sometimes two or three.
LINE_COUNTS = [1, 1, 1, 1, 1, 2, 2, 3]
NOTES = ["", "", "", "", "合同编号：HT-2026-0{:03d}", "项目：年度服务 第{}期", "请尽快开具，谢谢"]


def money(value):
    return Decimal(value).quantize(CENT, rounding=ROUND_HALF_UP)


def invoice_line(product, rng):
    """One line of the product: its price times a few, or one service at a plausible amount."""
    price_text = (product.get("default_unit_price") or "").strip()
    if price_text and Decimal(price_text) > 0:
        quantity = rng.randint(1, 5)
        unit_price = Decimal(price_text)
    else:
        quantity = 1
        unit_price = Decimal(rng.randrange(300, 30000, 50))
    amount = money(unit_price * quantity)
    return {
        "product_id": product["public_id"], "product_name": product["name"],
        "search_keyword": product.get("search_keyword", ""), "spec": product.get("spec", ""),
        "unit": product.get("unit") or "项", "quantity": str(quantity),
        "unit_price": str(money(unit_price)), "amount": str(amount),
    }


def new_request_fields(account, rng):
    """(subject id, buyer, total, lines, note) of a fresh request, or None without subjects or products."""
    subjects = list(account["subjects"].values())
    products = list(account["products"].values())
    if not subjects or not products:
        return None
    name, tax_id, email = rng.choice(BUYERS)
    lines = [invoice_line(rng.choice(products), rng) for _ in range(rng.choice(LINE_COUNTS))]
    total = sum(Decimal(line["amount"]) for line in lines)
    note = rng.choice(NOTES).format(rng.randint(1, 12))
    buyer = {"name": name, "tax_id": tax_id, "email": email, "phone": ""}
    return rng.choice(subjects)["public_id"], buyer, str(money(total)), lines, note


class BuyerRequestProducer:
    def __init__(self, state, username, min_seconds=20.0, max_seconds=60.0, rng=None):
        self.state = state
        self.username = username
        self.rng = rng or random.Random()
        self.produced = 0
        self._enabled = True
        self._min = float(min_seconds)
        self._max = float(max_seconds)
        self._wake = threading.Condition()

    def start(self):
        threading.Thread(target=self._run, name="buyer-requests", daemon=True).start()

    def settings(self):
        with self._wake:
            return {"enabled": self._enabled, "min_seconds": self._min, "max_seconds": self._max,
                    "produced": self.produced, "username": self.username}

    def configure(self, payload):
        """Switches the producer on or off and changes its pace; a new wait starts at once."""
        with self._wake:
            low = float(payload.get("min_seconds", self._min))
            high = float(payload.get("max_seconds", self._max))
            if not 0 <= low <= high:
                raise ValueError("need 0 <= min_seconds <= max_seconds")
            enabled = payload.get("enabled", self._enabled)
            if not isinstance(enabled, bool):
                raise ValueError("enabled must be true or false")
            self._enabled, self._min, self._max = enabled, low, high
            self._wake.notify_all()
        return self.settings()

    def produce_one(self):
        """One request now; None when the account is gone or has no subject or product."""
        account = self.state.account(self.username)
        if account is None:
            return None
        with self.state.lock:
            fields = new_request_fields(account, self.rng)
        if fields is None:
            return None
        request = request_routes.create_request(self.state, account, *fields)
        self.state.save()
        with self._wake:
            self.produced += 1
        return request

    def _next_due(self):
        """Waits for the next request's time; False when the settings changed meanwhile."""
        with self._wake:
            while not self._enabled:
                self._wake.wait()
            deadline = time.monotonic() + self.rng.uniform(self._min, self._max)
            while True:
                left = deadline - time.monotonic()
                if left <= 0:
                    return True
                if self._wake.wait(timeout=left):
                    return False

    def _run(self):
        while True:
            if not self._next_due():
                continue
            try:
                self.produce_one()
            except Exception as error:  # noqa: BLE001 - the producer keeps going; the demo shows it
                sys.stderr.write("sandbox: buyer request not created: %r\n" % (error,))
