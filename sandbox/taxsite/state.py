"""The tax site's state: taxpayers, known buyers, catalogue, issued invoices and switches.

All access goes through one lock held by the caller (`SiteState.lock`), because the
HTTP server answers requests on several threads.
"""

import copy
import datetime
import re
import secrets
import threading
from decimal import Decimal, InvalidOperation, ROUND_HALF_UP

# Every switch with its default and the values it accepts (a tuple of choices, or a type).
SWITCHES = {
    "ticket_dialog_frame": (False, bool),       # "立即开票" dialog inside an iframe
    "ticket_panel": ("drawer", ("drawer", "dialog")),  # form of the "选择开具信息" panel
    "ticket_preselected": (False, bool),        # the panel already shows "普通发票"
    "drawer_delay_ms": (600, int),              # the panel shows this long after a new form
    "bank_prompt": ("auto", ("auto", "always", "never")),  # auto: seller without bank account
    "bank_prompt_delay_ms": (500, int),         # the prompt shows this long after the ticket panel
    "suggest": ("normal", ("normal", "slow", "vanish", "never")),  # catalogue search list
    "suggest_delay_ms": (3000, int),            # delay of the "slow" list
    "suggest_vanish_ms": (800, int),            # life of the "vanish" list
    "taxid_autofill": (True, bool),             # the buyer number follows a known buyer name
    "tax_rate_derived": (True, bool),           # false: "税率/征收率未带出" never clears
    "submit_prompt": ("auto", ("auto", "known", "unknown", "none")),  # after "发票开具"
    "download": ("normal", ("normal", "slow", "fail", "double")),
    "download_delay_ms": (3000, int),
    "hall_delay_ms": (0, int),                  # the hall's tiles appear this late
    "identity_switch": ("normal", ("normal", "ignored")),  # ignored: "切换" answers but changes nothing
    "form_glitch": ("none", ("none", "amount_cleared", "buyer_suffixed")),  # one wrong field per form
    "expire_session_after_downloads": (0, int), # every session ends after this many PDFs (0: never)
    "expire_session_on_issue": (False, bool),   # every session ends as soon as an invoice is issued
    "result_page": ("normal", ("normal", "never")),  # never: the press issues, no result page follows
    "renamed": ("none", ("none", "blue_invoice_tile", "add_row_button")),  # one control under a new name
    "query_index_delay_s": (0, int),            # issued invoices show in the query this much later
    "query_page_size": (10, int),               # rows per page of the invoice query
    "query_delay_ms": (400, int),               # the query's result table renders this late
    "max_rows": (20, int),                      # "增行" adds detail rows up to this many
    "delay_scale": (1.0, float),                # multiplies every small page delay
    "jitter_ms": (0, int),                      # unkind mode: up to this much extra per delay (static/jitter.js)
    "jitter_seed": (0, int),                    # seed of the unkind mode's draws
    "auto_login": (False, bool),                # a page opened without a session starts one
}

SEED_IDENTITIES = [
    {
        "name": "安徽青禾农产品有限公司",
        "tax_id": "91340100MA2QH0001X",
        "bank_name": "",
        "bank_account": "",
        "catalogue": [
            {"text": "*蔬菜*蔬菜", "code": "1010115000000000000", "rate": "0.09"},
            {"text": "*蔬菜*西红柿", "code": "1010115010100000000", "rate": "0.09"},
            {"text": "*水果*苹果", "code": "1010116010100000000", "rate": "0.09"},
            {"text": "*谷物*大米", "code": "1030101010000000000", "rate": "0.09"},
        ],
    },
    {
        "name": "合肥启明信息技术有限公司",
        "tax_id": "91340100MA2QM0002Y",
        "bank_name": "中国工商银行合肥高新区支行",
        "bank_account": "1302010109000012345",
        "catalogue": [
            {"text": "*信息技术服务*软件开发服务", "code": "3040201010000000000", "rate": "0.06"},
            {"text": "*现代服务*现代服务", "code": "3040000000000000000", "rate": "0.06"},
            {"text": "*现代服务*咨询服务", "code": "3040601000000000000", "rate": "0.06"},
        ],
    },
    {
        "name": "芜湖恒通金属制品有限公司",
        "tax_id": "91340200MA2HT0003Z",
        "bank_name": "",
        "bank_account": "",
        "catalogue": [
            {"text": "*金属制品*金属制品", "code": "1080400000000000000", "rate": "0.13"},
            {"text": "*金属制品*钢丝绳", "code": "1080402000000000000", "rate": "0.13"},
        ],
    },
]

SEED_BUYERS = [
    {"name": "上海明远贸易有限公司", "tax_id": "91310000MA1MY0001A"},
    {"name": "杭州拾光文化传媒有限公司", "tax_id": "91330100MA2SG0002B"},
    {"name": "南京云帆科技有限公司", "tax_id": "91320100MA1YF0003C"},
]

FIRST_INVOICE_SEQUENCE = 2239653841
TICKET_TYPES = ("普通发票", "增值税专用发票")
TAX_ID_RE = re.compile(r"^[0-9A-Z]{15}$|^[0-9A-Z]{17,18}$|^[0-9A-Z]{20}$")
CENT = Decimal("0.01")
SITE_ZONE = datetime.timezone(datetime.timedelta(hours=8))


class InvoiceRejected(Exception):
    """The site refuses the submitted form; the message is the site's own text."""


def _decimal(text, what):
    try:
        value = Decimal(str(text).strip())
    except (InvalidOperation, ValueError):
        raise InvoiceRejected(f"{what}格式不正确") from None
    if not value.is_finite() or value <= 0:
        raise InvoiceRejected(f"{what}必须大于0")
    return value


def _plain(value):
    text = format(value, "f")
    if "." in text:
        text = text.rstrip("0").rstrip(".")
    return text


def rate_text(rate):
    return _plain(Decimal(rate) * 100) + "%"


def line_amounts(amount_text, quantity_text, rate_text_value):
    """The site's derivation from the tax-inclusive amount: unit price, net amount and tax."""
    amount = _decimal(amount_text, "金额")
    if amount != amount.quantize(CENT):
        raise InvoiceRejected("金额最多保留两位小数")
    quantity = _decimal(quantity_text, "数量")
    rate = Decimal(rate_text_value)
    net = (amount / (1 + rate)).quantize(CENT, rounding=ROUND_HALF_UP)
    unit_price = (amount / quantity).quantize(Decimal("1e-13"), rounding=ROUND_HALF_UP)
    return {
        "amount": _plain(amount.quantize(CENT)),
        "quantity": _plain(quantity),
        "unit_price": _plain(unit_price),
        "amount_excluding_tax": _plain(net),
        "tax_amount": _plain((amount - net).quantize(CENT)),
    }


class SiteState:
    def __init__(self, start_switches=None):
        """start_switches: switch values that every reset starts from instead of the defaults."""
        self.lock = threading.RLock()
        self.start_switches = self.checked_switches(start_switches or {})
        self.reset()

    def reset(self):
        with self.lock:
            self.identities = copy.deepcopy(SEED_IDENTITIES)
            self.buyers = copy.deepcopy(SEED_BUYERS)
            self.current_tax_id = self.identities[0]["tax_id"]
            self.switches = {name: default for name, (default, _) in SWITCHES.items()}
            self.switches.update(self.start_switches)
            self.sessions = set()
            self.invoices = []
            self.rejected = []
            self.events = []
            self.bank_prompt_suppressed = set()
            self.sequence = FIRST_INVOICE_SEQUENCE
            self.pdf_downloads = 0

    # --- switches -------------------------------------------------------------------------

    def set_switches(self, values):
        """Validates every value first, then applies all; a bad one changes nothing."""
        self.switches.update(self.checked_switches(values))

    @staticmethod
    def checked_switches(values):
        """The switch values, normalised; ValueError names the first bad one."""
        if not isinstance(values, dict):
            raise ValueError("switches must be a JSON object")
        checked = {}
        for name, value in values.items():
            if name not in SWITCHES:
                raise ValueError(f"unknown switch: {name}")
            default, kind = SWITCHES[name]
            if isinstance(kind, tuple):
                if value not in kind:
                    raise ValueError(f"switch {name} accepts {list(kind)}")
            elif kind is bool:
                if not isinstance(value, bool):
                    raise ValueError(f"switch {name} takes true or false")
            elif kind is int:
                if isinstance(value, bool) or not isinstance(value, int) or value < 0:
                    raise ValueError(f"switch {name} takes a non-negative integer")
            elif kind is float:
                if isinstance(value, bool) or not isinstance(value, (int, float)) or not 0 <= value <= 20:
                    raise ValueError(f"switch {name} takes a number from 0 to 20")
                value = float(value)
            checked[name] = value
        return checked

    # --- sessions and identity -------------------------------------------------------------

    def login(self):
        token = secrets.token_urlsafe(24)
        self.sessions.add(token)
        self.record("login")
        return token

    def expire_sessions(self):
        self.sessions.clear()
        self.record("sessions_expired")

    def identity(self, tax_id=None):
        wanted = tax_id or self.current_tax_id
        for identity in self.identities:
            if identity["tax_id"] == wanted:
                return identity
        return None

    def identity_by_name(self, name):
        for identity in self.identities:
            if identity["name"] == name:
                return identity
        return None

    def switch_identity(self, tax_id):
        identity = self.identity(tax_id)
        if identity is None:
            raise ValueError("未找到该企业")
        if self.switches["identity_switch"] == "ignored":
            self.record("identity_switch_ignored", name=identity["name"])
            return identity
        self.current_tax_id = identity["tax_id"]
        self.record("identity_switched", name=identity["name"])
        return identity

    def bank_prompt_due(self):
        mode = self.switches["bank_prompt"]
        if mode == "never" or self.current_tax_id in self.bank_prompt_suppressed:
            return False
        if mode == "always":
            return True
        identity = self.identity()
        return not identity["bank_account"]

    def suppress_bank_prompt(self):
        self.bank_prompt_suppressed.add(self.current_tax_id)
        self.record("bank_prompt_suppressed", tax_id=self.current_tax_id)

    # --- buyers and catalogue --------------------------------------------------------------

    def known_buyer(self, name, tax_id):
        return any(b["name"] == name and b["tax_id"] == tax_id for b in self.buyers)

    def buyer_suggestions(self, query):
        query = query.strip()
        if not query:
            return []
        return [b for b in self.buyers if query in b["name"]][:10]

    def catalogue_search(self, query):
        query = query.strip()
        if not query:
            return []
        items = self.identity()["catalogue"]
        return [dict(item, rate_text=rate_text(item["rate"])) for item in items if query in item["text"]]

    # --- invoices --------------------------------------------------------------------------

    def record(self, kind, **details):
        self.events.append(dict(details, kind=kind, at=_now()))

    def issue(self, form):
        """Checks the submitted form as the site does and records the issued invoice."""
        try:
            invoice = self._build_invoice(form)
        except InvoiceRejected as rejected:
            self.rejected.append({"form": form, "message": str(rejected), "at": _now()})
            raise
        self.invoices.append(invoice)
        self.record("invoice_issued", invoice_number=invoice["invoice_number"])
        if self.switches["expire_session_on_issue"]:
            self.expire_sessions()
        return invoice

    def count_pdf_download(self, number):
        """Counts one PDF answer; ends every session once the switch's count is reached."""
        self.pdf_downloads += 1
        self.record("pdf_requested", invoice_number=number)
        if self.pdf_downloads == self.switches["expire_session_after_downloads"]:
            self.expire_sessions()

    def _build_invoice(self, form):
        if not isinstance(form, dict):
            raise InvoiceRejected("提交的数据格式不正确")
        seller = self.identity()
        buyer_name = str(form.get("buyer_name", "")).strip()
        buyer_tax_id = str(form.get("buyer_tax_id", "")).strip().upper()
        if form.get("ticket_type") not in TICKET_TYPES:
            raise InvoiceRejected("请先选择开具信息")
        if not buyer_name:
            raise InvoiceRejected("请输入购买方名称")
        if buyer_tax_id and not TAX_ID_RE.match(buyer_tax_id):
            raise InvoiceRejected("购买方纳税人识别号格式不正确")
        lines_in = form.get("lines")
        if not isinstance(lines_in, list) or not lines_in:
            raise InvoiceRejected("请至少填写一行项目明细")
        if len(lines_in) > max(1, self.switches["max_rows"]):
            raise InvoiceRejected(f"单张发票最多开具 {self.switches['max_rows']} 行明细")
        lines = []
        for raw in lines_in:
            if not isinstance(raw, dict):
                raise InvoiceRejected("项目明细格式不正确")
            text = str(raw.get("project_name", ""))
            item = next((i for i in seller["catalogue"] if i["text"] == text), None)
            if item is None:
                raise InvoiceRejected("项目名称须从商品编码中选择")
            amounts = line_amounts(raw.get("amount", ""), raw.get("quantity", "") or "1", item["rate"])
            lines.append(dict(amounts, project_name=text, catalogue_code=item["code"],
                              spec=str(raw.get("spec", "")), unit=str(raw.get("unit", "")),
                              tax_rate=item["rate"], tax_rate_text=rate_text(item["rate"])))
        total = sum(Decimal(line["amount"]) for line in lines)
        tax = sum(Decimal(line["tax_amount"]) for line in lines)
        self.sequence += 1
        return {
            "invoice_number": f"26342000{self.sequence:012d}",
            "ticket_type": str(form.get("ticket_type", "")),
            "seller": {"name": seller["name"], "tax_id": seller["tax_id"]},
            "seller_bank_name": str(form.get("seller_bank_name", "")),
            "seller_bank_account": str(form.get("seller_bank_account", "")),
            "buyer_name": buyer_name,
            "buyer_tax_id": buyer_tax_id,
            "buyer_bank_name": str(form.get("buyer_bank_name", "")),
            "buyer_bank_account": str(form.get("buyer_bank_account", "")),
            "buyer_known": self.known_buyer(buyer_name, buyer_tax_id),
            "prompt_confirmed": str(form.get("prompt_confirmed", "")),
            "note": str(form.get("note", "")),
            "lines": lines,
            "total_amount": _plain(total.quantize(CENT)),
            "total_tax": _plain(tax.quantize(CENT)),
            "issued_at": _now(),
            "downloads": 0,
        }

    def query_invoices(self, filters, now=None):
        """The seller's issued invoices that the query lists (newest first) for the filters:
        date range (start, end: YYYY-MM-DD, both inclusive), buyer (part of the name), tax_id and
        amount (the total); one page of rows and the count of all."""
        now = now or datetime.datetime.now(SITE_ZONE)
        listed_before = now - datetime.timedelta(seconds=self.switches["query_index_delay_s"])
        seller = self.current_tax_id
        start, end = (str(filters.get(key, "")).strip() for key in ("start", "end"))
        buyer = str(filters.get("buyer", "")).strip()
        tax_id = str(filters.get("tax_id", "")).strip().upper()
        amount = _query_amount(filters.get("amount", ""))
        found = []
        for invoice in self.invoices:
            issued = datetime.datetime.fromisoformat(invoice["issued_at"])
            day = invoice["issued_at"][:10]
            if invoice["seller"]["tax_id"] != seller or issued > listed_before:
                continue
            if (start and day < start) or (end and day > end):
                continue
            if buyer and buyer not in invoice["buyer_name"]:
                continue
            if tax_id and tax_id != invoice["buyer_tax_id"]:
                continue
            if amount is not None and Decimal(invoice["total_amount"]) != amount:
                continue
            found.append(invoice)
        found.sort(key=lambda inv: (inv["issued_at"], inv["invoice_number"]), reverse=True)
        size = max(1, self.switches["query_page_size"])
        pages = max(1, -(-len(found) // size))
        page = min(max(1, _positive_int(filters.get("page", 1))), pages)
        rows = [{"invoice_number": inv["invoice_number"],
                 "issued_at": inv["issued_at"][:19].replace("T", " "),
                 "buyer_name": inv["buyer_name"], "buyer_tax_id": inv["buyer_tax_id"],
                 "total_amount": inv["total_amount"]}
                for inv in found[(page - 1) * size:page * size]]
        return {"total": len(found), "page": page, "pages": pages, "page_size": size, "rows": rows}

    def invoice(self, number):
        return next((inv for inv in self.invoices if inv["invoice_number"] == number), None)

    def snapshot(self):
        return {
            "current_identity": copy.deepcopy(self.identity()),
            "identities": copy.deepcopy(self.identities),
            "buyers": copy.deepcopy(self.buyers),
            "switches": dict(self.switches),
            "logged_in_sessions": len(self.sessions),
            "bank_prompt_suppressed": sorted(self.bank_prompt_suppressed),
            "pdf_downloads": self.pdf_downloads,
            "invoices": copy.deepcopy(self.invoices),
            "rejected": copy.deepcopy(self.rejected),
            "events": copy.deepcopy(self.events),
        }


def _query_amount(text):
    text = str(text).strip()
    if not text:
        return None
    try:
        value = Decimal(text)
    except InvalidOperation:
        raise ValueError("价税合计格式不正确") from None
    if not value.is_finite():
        raise ValueError("价税合计格式不正确")
    return value


def _positive_int(value):
    try:
        return int(str(value).strip())
    except ValueError:
        raise ValueError("页码格式不正确") from None


def _now():
    return datetime.datetime.now(SITE_ZONE).isoformat(timespec="seconds")
