"""The sandbox server over real HTTP: site API, state, switches, control endpoint, PDF."""

import http.client
import json
import re
import unittest
import urllib.parse

from sandbox_process import Sandbox

GOOD_LINE = {"project_name": "*蔬菜*蔬菜", "spec": "500g", "unit": "千克", "quantity": "160", "amount": "51.85"}


def form(**changes):
    value = {"ticket_type": "普通发票", "buyer_name": "测试购方", "buyer_tax_id": "",
             "seller_bank_name": "中国银行芜湖分行", "seller_bank_account": "6216600000000001",
             "lines": [dict(GOOD_LINE)]}
    value.update(changes)
    return value


class ServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sandbox = Sandbox()

    @classmethod
    def tearDownClass(cls):
        cls.sandbox.stop()

    def setUp(self):
        self.sandbox.control("POST", "reset")
        self.cookie = self.sandbox.login_cookie()

    def api(self, method, path, body=None, cookie="default"):
        return self.sandbox.request(method, "/api/" + path, body, self.cookie if cookie == "default" else cookie)

    def test_every_page_address_serves_the_application(self):
        for path in ("/", "/login", "/loginb/", "/loginb/account-center", "/invoice-business/",
                     "/invoice-business/blue-invoice", "/blue-invoice-makeout/invoice-makeout",
                     "/blue-invoice-makeout/invoice-result?fphm=1"):
            status, headers, body = self.sandbox.request("GET", path)
            self.assertEqual(200, status, path)
            self.assertIn(b'<div id="app">', body, path)
        for path in ("/nowhere", "/static/../server.py", "/static/%2e%2e/state.py"):
            self.assertEqual(404, self.sandbox.request("GET", path)[0], path)

    def test_site_api_needs_a_live_session(self):
        status, _, body = self.api("GET", "catalogue?q=蔬菜", cookie=None)
        self.assertEqual((401, "SESSION_EXPIRED"), (status, body["code"]))
        self.assertFalse(self.api("GET", "site-config", cookie=None)[2]["logged_in"])
        self.assertTrue(self.api("GET", "site-config")[2]["logged_in"])
        self.sandbox.control("POST", "expire-session")
        self.assertEqual(401, self.api("GET", "catalogue?q=蔬菜")[0])
        self.assertFalse(self.api("GET", "site-config")[2]["logged_in"])

    def test_page_login_sets_a_session_cookie(self):
        status, headers, _ = self.api("POST", "login", cookie=None)
        self.assertEqual(200, status)
        cookie = headers["Set-Cookie"].split(";")[0]
        self.assertIn("HttpOnly", headers["Set-Cookie"])
        self.assertEqual("安徽青禾农产品有限公司", self.api("GET", "site-config", cookie=cookie)[2]["identity"]["name"])

    def test_auto_login_starts_a_session_and_opens_the_form_for_a_page_opened_without_one(self):
        status, headers, _ = self.sandbox.request("GET", "/loginb/")
        self.assertEqual(200, status)
        self.assertNotIn("Set-Cookie", headers)
        self.sandbox.control("POST", "switches", {"auto_login": True})
        connection = http.client.HTTPConnection(self.sandbox.url[len("http://"):], timeout=15)
        connection.request("GET", "/loginb/")
        response = connection.getresponse()
        self.assertEqual((302, "/blue-invoice-makeout/invoice-makeout"),
                         (response.status, response.getheader("Location")))
        cookie = response.getheader("Set-Cookie").split(";")[0]
        connection.close()
        self.assertTrue(self.api("GET", "site-config", cookie=cookie)[2]["logged_in"])
        # A page opened with a live session keeps it; the site's API never starts one.
        self.assertNotIn("Set-Cookie", self.sandbox.request("GET", "/loginb/", cookie=cookie)[1])
        self.assertEqual(401, self.api("GET", "catalogue?q=蔬菜", cookie=None)[0])

    def test_identity_switch_changes_seller_catalogue_and_bank_prompt(self):
        config = self.api("GET", "site-config")[2]
        self.assertTrue(config["bank_prompt_due"])
        status, _, body = self.api("POST", "identity/switch", {"tax_id": "91340100MA2QM0002Y"})
        self.assertEqual((200, "合肥启明信息技术有限公司"), (status, body["identity"]))
        config = self.api("GET", "site-config")[2]
        self.assertEqual("1302010109000012345", config["identity"]["bank_account"])
        self.assertFalse(config["bank_prompt_due"])
        items = self.api("GET", "catalogue?q=现代服务")[2]["items"]
        self.assertEqual(["*现代服务*现代服务", "*现代服务*咨询服务"], [i["text"] for i in items])
        self.assertEqual([], self.api("GET", "catalogue?q=蔬菜")[2]["items"])
        self.assertEqual(400, self.api("POST", "identity/switch", {"tax_id": "nobody"})[0])
        events = [e["kind"] for e in self.sandbox.control("GET", "state")["events"]]
        self.assertIn("identity_switched", events)

    def test_bank_prompt_follows_switch_and_suppression(self):
        due = lambda: self.api("GET", "site-config")[2]["bank_prompt_due"]
        self.sandbox.control("POST", "switches", {"bank_prompt": "never"})
        self.assertFalse(due())
        self.sandbox.control("POST", "switches", {"bank_prompt": "always"})
        self.sandbox.control("POST", "identity", {"name": "合肥启明信息技术有限公司"})
        self.assertTrue(due())
        self.assertEqual(200, self.api("POST", "bank-prompt/suppress")[0])
        self.assertFalse(due())
        self.assertEqual(["91340100MA2QM0002Y"], self.sandbox.control("GET", "state")["bank_prompt_suppressed"])

    def test_buyer_suggestions_and_catalogue_search(self):
        buyers = self.api("GET", "buyers?q=" + "明远")[2]["buyers"]
        self.assertEqual([{"name": "上海明远贸易有限公司", "tax_id": "91310000MA1MY0001A"}], buyers)
        self.assertEqual([], self.api("GET", "buyers?q=")[2]["buyers"])
        items = self.api("GET", "catalogue?q=蔬菜")[2]["items"]
        self.assertEqual("*蔬菜*蔬菜", items[0]["text"])
        self.assertEqual("9%", items[0]["rate_text"])

    def test_issued_invoice_is_recorded_with_derived_amounts(self):
        status, _, body = self.api("POST", "invoices", form())
        self.assertEqual(200, status, body)
        first = body["invoice"]["invoice_number"]
        self.assertRegex(first, r"^\d{20}$")
        second = self.api("POST", "invoices", form(buyer_name="上海明远贸易有限公司",
                                                   buyer_tax_id="91310000MA1MY0001A"))[2]["invoice"]
        self.assertEqual(int(first) + 1, int(second["invoice_number"]))
        self.assertTrue(second["buyer_known"])
        invoices = self.sandbox.control("GET", "invoices")["invoices"]
        self.assertEqual([first, second["invoice_number"]], [i["invoice_number"] for i in invoices])
        issued = invoices[0]
        self.assertEqual(("测试购方", False), (issued["buyer_name"], issued["buyer_known"]))
        self.assertEqual(("中国银行芜湖分行", "6216600000000001"),
                         (issued["seller_bank_name"], issued["seller_bank_account"]))
        self.assertEqual("安徽青禾农产品有限公司", issued["seller"]["name"])
        line = issued["lines"][0]
        # 51.85 at 9 %: net 47.57, tax 4.28; unit price 51.85 / 160.
        self.assertEqual(("51.85", "160", "47.57", "4.28", "0.3240625"),
                         (line["amount"], line["quantity"], line["amount_excluding_tax"], line["tax_amount"],
                          line["unit_price"]))
        self.assertEqual(("51.85", "4.28"), (issued["total_amount"], issued["total_tax"]))

    def test_invalid_forms_are_refused_and_nothing_is_issued(self):
        cases = [
            ("no ticket type", form(ticket_type=""), "请先选择开具信息"),
            ("no buyer", form(buyer_name=" "), "请输入购买方名称"),
            ("bad buyer number", form(buyer_tax_id="12345"), "纳税人识别号格式不正确"),
            ("typed project, not picked", form(lines=[dict(GOOD_LINE, project_name="蔬菜")]), "商品编码"),
            ("other seller's item", form(lines=[dict(GOOD_LINE, project_name="*现代服务*现代服务")]), "商品编码"),
            ("three decimals", form(lines=[dict(GOOD_LINE, amount="51.855")]), "两位小数"),
            ("zero quantity", form(lines=[dict(GOOD_LINE, quantity="0")]), "数量"),
            ("empty amount", form(lines=[dict(GOOD_LINE, amount="")]), "金额"),
            ("no lines", form(lines=[]), "项目明细"),
            ("not an object", ["x"], "格式"),
            ("more rows than the site takes", form(lines=[GOOD_LINE] * 21), "最多开具 20 行"),
        ]
        for name, body, message in cases:
            with self.subTest(name):
                status, _, answer = self.api("POST", "invoices", body)
                self.assertEqual(422, status)
                self.assertIn(message, answer["message"])
        state = self.sandbox.control("GET", "state")
        self.assertEqual([], state["invoices"])
        self.assertEqual(len(cases), len(state["rejected"]))

    def test_invoice_pdf_is_a_real_pdf_named_by_the_site(self):
        number = self.api("POST", "invoices", form())[2]["invoice"]["invoice_number"]
        status, headers, pdf = self.api("GET", f"invoices/{number}/pdf")
        self.assertEqual((200, "application/pdf"), (status, headers["Content-Type"]))
        self.assertRegex(headers["Content-Disposition"], rf'^attachment; filename="dzfp_{number}_\d{{8}}\.pdf"$')
        self.assertTrue(pdf.startswith(b"%PDF-1.4"))
        self.assertTrue(pdf.rstrip().endswith(b"%%EOF"))
        self.assertIn(b"Invoice number: " + number.encode(), pdf)
        self.assertIn(b"Total: 51.85", pdf)
        remark = "备注：合同编号：HT-2026-0005"
        noted = self.api("POST", "invoices", form(note="合同编号：HT-2026-0005"))[2]["invoice"]["invoice_number"]
        self.assertIn(remark.encode("utf-16-be").hex().upper().encode(), self.api("GET", f"invoices/{noted}/pdf")[2])
        self.assertNotIn("备注：".encode("utf-16-be").hex().upper().encode(), pdf)
        # Every cross-reference entry points at its object.
        xref_at = int(re.search(rb"startxref\n(\d+)", pdf).group(1))
        entries = re.findall(rb"(\d{10}) 00000 n", pdf[xref_at:])
        for index, offset in enumerate(entries, start=1):
            self.assertTrue(pdf[int(offset):].startswith(f"{index} 0 obj".encode()))
        self.assertEqual(1, self.sandbox.control("GET", "invoices")["invoices"][0]["downloads"])
        self.assertEqual(404, self.api("GET", "invoices/00000000000000000000/pdf")[0])

    def test_download_failure_switch(self):
        number = self.api("POST", "invoices", form())[2]["invoice"]["invoice_number"]
        self.sandbox.control("POST", "switches", {"download": "fail"})
        status, _, body = self.api("GET", f"invoices/{number}/pdf")
        self.assertEqual(500, status)
        self.assertIn("发票文件生成失败", body["message"])

    def test_session_expiry_switches(self):
        # After the second PDF answer every session ends; that PDF itself still arrives.
        self.sandbox.control("POST", "switches", {"expire_session_after_downloads": 2})
        number = self.api("POST", "invoices", form())[2]["invoice"]["invoice_number"]
        self.assertEqual(200, self.api("GET", f"invoices/{number}/pdf")[0])
        self.assertTrue(self.api("GET", "site-config")[2]["logged_in"])
        self.assertEqual(200, self.api("GET", f"invoices/{number}/pdf")[0])
        self.assertFalse(self.api("GET", "site-config")[2]["logged_in"])
        self.assertEqual(401, self.api("GET", f"invoices/{number}/pdf")[0])
        self.assertEqual(2, self.sandbox.control("GET", "state")["pdf_downloads"])

        # On issue: the invoice is issued and answered, and the session is gone right after.
        self.sandbox.control("POST", "reset", {"switches": {"expire_session_on_issue": True}})
        self.cookie = self.sandbox.login_cookie()
        status, _, body = self.api("POST", "invoices", form())
        self.assertEqual(200, status)
        self.assertEqual(401, self.api("GET", "invoices/" + body["invoice"]["invoice_number"])[0])
        self.assertEqual(1, len(self.sandbox.control("GET", "invoices")["invoices"]))

    def query(self, **filters):
        status, _, body = self.api("GET", "invoice-query?" + urllib.parse.urlencode(filters))
        self.assertEqual(200, status, body)
        return body

    def issue(self, buyer, amount, tax_id=""):
        line = dict(GOOD_LINE, amount=amount)
        status, _, body = self.api("POST", "invoices", form(buyer_name=buyer, buyer_tax_id=tax_id, lines=[line]))
        self.assertEqual(200, status, body)
        return body["invoice"]

    def test_invoice_query_filters_the_sellers_invoices(self):
        first = self.issue("上海明远贸易有限公司", "51.85", "91310000MA1MY0001A")
        second = self.issue("上海明远贸易有限公司", "20.00", "91310000MA1MY0001A")
        third = self.issue("南京云帆科技有限公司", "51.85")
        self.sandbox.control("POST", "identity", {"name": "芜湖恒通金属制品有限公司"})
        other_line = dict(GOOD_LINE, project_name="*金属制品*金属制品")
        self.api("POST", "invoices", form(buyer_name="上海明远贸易有限公司", lines=[other_line]))
        self.sandbox.control("POST", "identity", {"name": "安徽青禾农产品有限公司"})
        day = first["issued_at"][:10]
        cases = [
            ({}, [third, second, first]),
            ({"buyer": "明远"}, [second, first]),
            ({"buyer": "上海明远贸易有限公司", "amount": "51.850"}, [first]),
            ({"tax_id": "91310000ma1my0001a"}, [second, first]),
            ({"amount": "51.85"}, [third, first]),
            ({"start": day, "end": day}, [third, second, first]),
            ({"end": "2000-01-01"}, []),
            ({"buyer": "无此购方"}, []),
        ]
        for filters, expected in cases:
            with self.subTest(filters):
                found = self.query(**filters)
                self.assertEqual([inv["invoice_number"] for inv in expected],
                                 [row["invoice_number"] for row in found["rows"]])
                self.assertEqual(len(expected), found["total"])
        row = self.query(amount="20")["rows"][0]
        self.assertEqual({"invoice_number": second["invoice_number"],
                          "issued_at": second["issued_at"][:19].replace("T", " "),
                          "buyer_name": "上海明远贸易有限公司", "buyer_tax_id": "91310000MA1MY0001A",
                          "total_amount": "20"}, row)
        self.assertEqual(400, self.api("GET", "invoice-query?amount=lots")[0])
        self.assertEqual(401, self.api("GET", "invoice-query", cookie=None)[0])

    def test_invoice_query_pages_and_indexing_delay(self):
        numbers = [self.issue("杭州拾光文化传媒有限公司", f"{n}.00")["invoice_number"] for n in range(1, 6)]
        self.sandbox.control("POST", "switches", {"query_page_size": 2})
        pages = [self.query(page=p) for p in (1, 2, 3, 9)]
        self.assertEqual([(5, p, 3) for p in (1, 2, 3, 3)],
                         [(found["total"], found["page"], found["pages"]) for found in pages])
        listed = [row["invoice_number"] for found in pages[:3] for row in found["rows"]]
        self.assertEqual(list(reversed(numbers)), listed)

        # Issued, yet not listed until the delay is over.
        self.sandbox.control("POST", "switches", {"query_index_delay_s": 3600})
        self.assertEqual(0, self.query()["total"])
        self.sandbox.control("POST", "switches", {"query_index_delay_s": 0})
        self.assertEqual(5, self.query()["total"])

    def test_switches_are_checked_as_a_whole_and_reset(self):
        bad = [{"suggest": "sometimes"}, {"result_page": "late"}, {"renamed": "everything"},
               {"query_index_delay_s": -1}, {"ticket_dialog_frame": "yes"}, {"drawer_delay_ms": -1},
               {"delay_scale": 50}, {"no_such_switch": 1}, {"drawer_delay_ms": True}]
        for body in bad:
            with self.subTest(body):
                status, _, answer = self.sandbox.request("POST", "/__control/switches",
                                                         dict(body, ticket_panel="dialog"))
                self.assertEqual(400, status)
                self.assertFalse(answer["ok"])
        self.assertEqual("drawer", self.sandbox.control("GET", "state")["switches"]["ticket_panel"])
        self.sandbox.control("POST", "switches", {"ticket_panel": "dialog", "delay_scale": 0})
        self.assertEqual("dialog", self.api("GET", "site-config")[2]["switches"]["ticket_panel"])
        self.sandbox.control("POST", "reset", {"switches": {"suggest": "never"}})
        switches = self.sandbox.control("GET", "state")["switches"]
        self.assertEqual(("drawer", "never", 1.0),
                         (switches["ticket_panel"], switches["suggest"], switches["delay_scale"]))
        self.sandbox.control("POST", "switches", {"suggest": "slow"})
        self.assertEqual(400, self.sandbox.request("POST", "/__control/reset", {"switches": {"x": 1}})[0])
        self.assertEqual("slow", self.sandbox.control("GET", "state")["switches"]["suggest"])

    def test_jitter_control_sets_the_unkind_mode_and_checks_it(self):
        answer = self.sandbox.control("POST", "jitter", {"max_ms": 250, "seed": 9})
        self.assertEqual((250, 9), (answer["max_ms"], answer["seed"]))
        switches = self.api("GET", "site-config")[2]["switches"]
        self.assertEqual((250, 9), (switches["jitter_ms"], switches["jitter_seed"]))
        for body in [{"max_ms": -5, "seed": 1}, {"max_ms": "lots"}, {"max_ms": 10, "seed": 1.5}]:
            with self.subTest(body):
                self.assertEqual(400, self.sandbox.request("POST", "/__control/jitter", body)[0])
        self.assertEqual(250, self.sandbox.control("GET", "state")["switches"]["jitter_ms"])
        self.sandbox.control("POST", "jitter", {})
        self.assertEqual(0, self.sandbox.control("GET", "state")["switches"]["jitter_ms"])

    def test_refused_requests_keep_a_kept_alive_connection_in_step(self):
        port = int(self.sandbox.url.rsplit(":", 1)[1])
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        try:
            body = json.dumps({"tax_id": "x" * 5000})
            for path in ("/api/identity/switch", "/nowhere", "/__control/switches"):
                connection.request("POST", path, body, {"Content-Type": "application/json"})
                response = connection.getresponse()
                response.read()
                self.assertIn(response.status, (400, 401, 404), path)
            connection.request("GET", "/api/site-config")
            response = connection.getresponse()
            self.assertEqual(200, response.status)
            self.assertIn("switches", json.loads(response.read()))
        finally:
            connection.close()
        status, _, answer = self.api("POST", "identity/switch", ["not", "an", "object"])
        self.assertEqual((400, "body must be a JSON object"), (status, answer["message"]))

    def test_control_adds_buyers_and_sets_identity(self):
        self.sandbox.control("POST", "buyers", {"name": "新购方有限公司", "tax_id": "91340100MA2NEW0001"})
        self.assertEqual(1, len(self.api("GET", "buyers?q=新购方")[2]["buyers"]))
        self.assertEqual(400, self.sandbox.request("POST", "/__control/identity", {"name": "无此企业"})[0])
        self.assertEqual(400, self.sandbox.request("POST", "/__control/buyers", {"name": ""})[0])
        status, _, body = self.sandbox.request("POST", "/__control/switches", b"{not json")
        self.assertEqual(400, status)
        self.assertIn("not JSON", body["message"])


if __name__ == "__main__":
    unittest.main()
