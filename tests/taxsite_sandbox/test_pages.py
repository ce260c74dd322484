"""The sandbox pages in real headless Chromium, driven over the DevTools protocol.

The steps use the page contracts the tax-site automation relies on: addresses, titles,
texts, CSS classes, the synthetic clicks of its page scripts and trusted mouse and keys.
"""

import glob
import json
import os
import re
import shutil
import tempfile
import time
import unittest

from cdp import Browser
from sandbox_process import Sandbox

FORM_PATH = "/blue-invoice-makeout/invoice-makeout"
SELLER = "芜湖恒通金属制品有限公司"


def js(value):
    return json.dumps(value, ensure_ascii=False)


class PageTestCase(unittest.TestCase):
    """One sandbox and one browser per class; a fresh tab and site state per test."""

    @classmethod
    def setUpClass(cls):
        cls.sandbox = Sandbox()
        try:
            cls.browser = Browser()
        except Exception:
            cls.sandbox.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.sandbox.stop()

    def setUp(self):
        # The bank prompt's mask would catch the trusted clicks; the main road turns it on.
        self.sandbox.control("POST", "reset", {"switches": {"delay_scale": 0.3, "bank_prompt": "never"}})
        self.downloads = tempfile.mkdtemp(prefix="taxsite-downloads-")
        self.page = self.browser.new_page(self.downloads)
        self.browser.call("Network.clearBrowserCookies", session=self.page.session)

    def tearDown(self):
        self.page.close()
        shutil.rmtree(self.downloads, ignore_errors=True)

    def assert_no_script_errors(self):
        self.page.drain()
        self.assertEqual([], self.page.errors)

    def log_in(self):
        value = self.sandbox.control("POST", "login")
        self.browser.call("Network.setCookie", {"name": value["cookie_name"], "value": value["cookie_value"],
                                                "url": self.sandbox.url}, session=self.page.session)

    def open(self, path, ready):
        self.page.navigate(self.sandbox.url + path)
        return self.page.wait(ready, what=f"{path}: {ready}")

    def text_present(self, text):
        return f"!!__t.byText({js(text)})"

    def open_form(self):
        """Logs in, opens an empty form and waits for its ticket drawer."""
        self.log_in()
        self.open(FORM_PATH, self.drawer_open())

    @staticmethod
    def drawer_open():
        return """[...document.querySelectorAll('.t-drawer.t-drawer--open, .t-drawer')].some(
            (d) => __t.onScreen(d) && d.textContent.includes('选择开具信息'))"""

    def confirm_ticket_drawer(self):
        """The client's drawer handling: field, option, confirm, each with the full user click."""
        self.page.evaluate("""(() => { const field = document.querySelector('.t-form-item__fppzDm');
            __t.fullClick([...field.querySelectorAll('input.t-input__inner, input')].find((i) => __t.visible(i))); })()""")
        self.page.wait("""[...document.querySelectorAll('li.t-select-option')].some(
            (o) => __t.visible(o) && o.textContent.trim() === '普通发票')""")
        self.page.evaluate("""__t.fullClick([...document.querySelectorAll('li.t-select-option')].find(
            (o) => __t.visible(o) && o.textContent.trim() === '普通发票'))""")
        self.page.wait("document.querySelector('.t-form-item__fppzDm input').value === '普通发票'")
        self.page.evaluate("""__t.fullClick([...document.querySelector('.t-drawer').querySelectorAll('button, .t-button')]
            .find((b) => b.textContent.trim() === '确定'))""")
        self.page.wait(f"!({self.drawer_open()})", what="drawer closed")

    def fill_line(self, typed, option, spec, unit, quantity, amount):
        """Project search and pick, then spec, unit, quantity and amount by keyboard."""
        page = self.page
        page.click("document.querySelector('input.hwhyslwfwmc_0')")
        page.type_text(typed)
        item = f"""[...document.querySelectorAll('.auto-complete__list .auto-complete__item')].find(
            (i) => __t.visible(i) && __t.norm(i) === {js(option)})"""
        page.wait(item, what=f"catalogue option {option}")
        self.assertTrue(page.evaluate(f"__t.optionClick({item})"))
        page.wait(f"document.querySelector('input.hwhyslwfwmc_0').value === {js(option)}")
        page.click("document.querySelectorAll('.detail-row input')[1]")
        page.type_text(spec)
        for text in (unit, quantity, None, amount):
            page.press_tab()
            if text is not None:
                page.type_text(text)
        page.press_tab()

    def detail_values(self):
        return self.page.evaluate("[...document.querySelectorAll('.detail-row input')].map((i) => i.value)")

    def submit_prompt(self):
        return """(() => { const root = document.querySelector('.invoice-makeout-confirm-dialog') || document;
            const d = [...root.querySelectorAll('.t-dialog')].find((x) => __t.onScreen(x) && __t.norm(x).includes('提示'));
            return d ? __t.norm(d) : ''; })()"""

    def confirm_submit_prompt(self):
        self.page.evaluate("""(() => { const d = document.querySelector('.invoice-makeout-confirm-dialog .t-dialog');
            const b = [...d.querySelectorAll('button, .t-button')].find((x) => __t.onScreen(x) &&
              (x.className.includes('t-dialog__confirm') || __t.norm(x) === '确定'));
            __t.eventOnlyClick(b); })()""")

    def pdf_files(self):
        return sorted(p for p in glob.glob(os.path.join(self.downloads, "*")) if not p.endswith(".crdownload"))

    def wait_for_files(self, count, timeout=15):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            files = self.pdf_files()
            if len(files) >= count and not glob.glob(os.path.join(self.downloads, "*.crdownload")):
                return files
            time.sleep(0.05)
        raise AssertionError(f"expected {count} downloads, found {self.pdf_files()}")


class MainRoadTest(PageTestCase):
    def test_issue_one_invoice_from_login_to_pdf_and_next_form(self):
        page = self.page
        self.sandbox.control("POST", "switches", {"bank_prompt": "auto"})
        # Login page, then the workbench with the taxpayer identity header.
        self.assertEqual("国家税务总局电子税务局 - 登录", self.open("/", "location.pathname === '/login' && document.title"))
        page.click("__t.byText('模拟扫码完成')")
        page.wait("location.pathname === '/loginb/' && !!document.querySelector("
                  "'.leftTopItem .title[title=\"安徽青禾农产品有限公司\"]')")

        # Identity switch: hover the user menu, account centre, identity table, confirmation.
        page.hover("document.querySelector('.tdesign-demo-dropdown__text')")
        account = """document.evaluate('//span[contains(@class, "grBtnTitle") and contains(text(), "账户中心")]',
            document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue"""
        page.wait(f"__t.visible({account})", what="user menu open on hover")
        page.click(account)
        page.wait("location.pathname === '/loginb/account-center'")
        page.click("__t.byText('身份切换')")
        row = f"""document.evaluate('//tr[contains(@class, "el-table__row") and contains(., "{SELLER}")]',
            document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue"""
        page.wait(row)
        page.click(f"__t.byText('切换', {row})")
        confirm = """document.evaluate('//button[contains(@class, "el-button--primary") and contains(., "确定")]',
            document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue"""
        page.click(confirm)
        page.wait(f"location.pathname === '/loginb/' && !!document.querySelector("
                  f"'.leftTopItem .title[title=\"{SELLER}\"]')", what="workbench of the new identity")

        # Invoice-business hall, entry tile, detail page with "立即开票".
        page.click("__t.byText('发票业务')")
        page.wait("""location.href.includes('invoice-business') && !!document.evaluate(
            '//div[contains(@class, "second-level-header__left-title")]//span[text()="发票业务"]',
            document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue""")
        tile = """document.evaluate('//div[contains(@class, "app_name__bold") and contains(text(), "蓝字发票")]',
            document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue"""
        page.click(tile)
        page.click("__t.byText('立即开票')")

        # The ticket-type dialog, driven by keyboard events the way the client's script does.
        page.wait("__t.visible(document.querySelector('.t-dialog'))")
        page.evaluate("""(() => { const i = [...document.querySelectorAll('input')].find((x) =>
            (x.placeholder || '').includes('请选择')); i.focus(); i.click();
            i.dispatchEvent(new MouseEvent('mousedown', {bubbles: true, cancelable: true}));
            i.dispatchEvent(new MouseEvent('mouseup', {bubbles: true, cancelable: true})); })()""")
        page.wait("[...document.querySelectorAll('li.t-select-option')].some((o) => __t.visible(o))")
        page.evaluate("""new Promise((done) => { const i = [...document.querySelectorAll('input')].find((x) =>
            (x.placeholder || '').includes('请选择')); i.focus();
            const key = (k, c) => i.dispatchEvent(new KeyboardEvent('keydown', {key: k, keyCode: c, bubbles: true, cancelable: true}));
            key('ArrowDown', 40); setTimeout(() => { key('ArrowDown', 40);
              setTimeout(() => { key('Enter', 13); done(true); }, 200); }, 200); })""")
        page.wait("[...document.querySelectorAll('input')].some((x) => (x.placeholder || '').includes('请选择') "
                  "&& x.value.includes('普通发票'))", what="keyboard choice shown")
        page.evaluate("""(() => { const b = [...document.querySelectorAll('button')].find((x) =>
            x.textContent.includes('确定') && x.getBoundingClientRect().width > 0);
            b.click(); b.dispatchEvent(new MouseEvent('mousedown', {bubbles: true}));
            b.dispatchEvent(new MouseEvent('mouseup', {bubbles: true})); })()""")

        # The make-out form with its address and title, then the ticket drawer.
        page.wait("""!!document.querySelector('input[placeholder*="请输入"], .form-list-wrap__form')""")
        self.assertIn("/blue-invoice-makeout/invoice-makeout", page.evaluate("location.href"))
        self.assertIn("蓝字发票开具", page.evaluate("document.title"))
        page.wait(self.drawer_open(), what="ticket drawer on the new form")
        self.confirm_ticket_drawer()

        # The missing-bank-account prompt: tick "本周不再提示", then "我知道了".
        prompt = """[...document.querySelectorAll('.stopPrompDialog.t-dialog__ctx--fixed .t-dialog')].find((d) =>
            __t.onScreen(d) && ['提示', '未查询到您的银行账户账号信息', '本周不再提示', '我知道了']
              .every((t) => __t.norm(d).includes(t)))"""
        page.wait(prompt, what="bank prompt")
        page.evaluate(f"""(() => {{ const label = [...{prompt}.querySelectorAll('label.stopPromp.t-checkbox')][0];
            const r = label.getBoundingClientRect();
            __t.shortClick(label, {{x: r.left + Math.min(10, Math.max(1, r.width / 2))}}); }})()""")
        page.wait(f"""(() => {{ const l = {prompt}.querySelector('label.stopPromp');
            return l.querySelector('input[type="checkbox"]').checked || l.className.includes('t-is-checked'); }})()""")
        page.evaluate(f"""__t.shortClick([...{prompt}.querySelectorAll('button, .t-button')].find(
            (b) => __t.norm(b) === '我知道了'))""")
        page.wait(f"!({prompt})", what="bank prompt dismissed")

        # Buyer, seller bank, catalogue search and the detail row.
        page.click("document.querySelectorAll('[placeholder=\"请输入\"]')[0]")
        page.type_text("芜湖测试购方有限公司")
        page.mouse_click(10, 10)
        page.click("document.querySelector('[maxlength=\"20\"] input')")
        page.type_text("91340200MA2TEST99Q")
        page.click("""(() => { const label = __t.byText('销方开户银行');
            return [...document.querySelectorAll('input')].find((i) =>
              label.compareDocumentPosition(i) & Node.DOCUMENT_POSITION_FOLLOWING); })()""")
        page.type_text("中国建设银行芜湖分行")
        page.click("""(() => { const label = [...document.querySelectorAll('label')].filter((l) =>
              l.textContent.includes('银行账号'))[1];
            return [...document.querySelectorAll('input')].find((i) =>
              label.compareDocumentPosition(i) & Node.DOCUMENT_POSITION_FOLLOWING); })()""")
        page.type_text("6217000000000000001")
        page.click("__t.byText('价税合计')")
        self.fill_line("金属制品", "*金属制品*金属制品", "Φ12", "吨", "2", "8480.00")
        page.wait("document.querySelectorAll('.detail-row input')[7].value === '975.58'", what="derived tax")
        self.assertEqual(["*金属制品*金属制品", "Φ12", "吨", "2", "4240", "8480.00", "13%", "975.58"],
                         self.detail_values())
        self.assertEqual("（小写）¥8480.00", page.evaluate("document.querySelector('.total-value').textContent"))
        self.assertEqual(["芜湖测试购方有限公司", "91340200MA2TEST99Q"], page.evaluate(
            """[...document.querySelectorAll('input.blueinvoice-input, input.t-input__inner')].filter((i) =>
              __t.visible(i) && i.getBoundingClientRect().left < innerWidth / 2 &&
              i.getBoundingClientRect().top < 620).slice(0, 2).map((i) => i.value)"""))
        self.assertEqual([], page.evaluate("""[...document.querySelectorAll(
            '.t-message, .t-alert, .t-form__status, .t-input__extra, .t-form__help')].filter(__t.visible.bind(__t))
            .map((m) => m.textContent)"""))
        self.assertFalse(page.evaluate("[...document.querySelectorAll('.auto-complete__list')].some(__t.visible.bind(__t))"))

        # Submit; the site asks about the buyer it does not know; the client confirms.
        footer = "[...document.querySelectorAll('.hide-side-layout__container-footer button')].map(__t.norm)"
        self.assertEqual(["预览发票", "发票开具"], page.evaluate(footer))
        page.click("__t.byText('发票开具')")
        self.assertIn("当前未查询到购买方纳税人信息", page.wait(self.submit_prompt()))
        self.confirm_submit_prompt()

        # Result page: number, buyer, PDF download with the site's own file name.
        page.wait(self.text_present("发票下载PDF"), what="result page")
        number = page.evaluate("__t.byText('数电发票号码：').nextElementSibling.textContent.trim()")
        self.assertRegex(number, r"^\d{20}$")
        self.assertEqual("芜湖测试购方有限公司",
                         page.evaluate("__t.byText('购方名称：').nextElementSibling.textContent.trim()"))
        page.click("__t.byText('发票下载PDF')")
        [pdf] = self.wait_for_files(1)
        self.assertRegex(os.path.basename(pdf), rf"^dzfp_{number}_\d{{8}}\.pdf$")
        with open(pdf, "rb") as handle:
            content = handle.read()
        self.assertTrue(content.startswith(b"%PDF-"))
        self.assertIn(number.encode(), content)

        state = self.sandbox.control("GET", "state")
        [invoice] = state["invoices"]
        self.assertEqual((number, "芜湖测试购方有限公司", "91340200MA2TEST99Q", SELLER, "普通发票"),
                         (invoice["invoice_number"], invoice["buyer_name"], invoice["buyer_tax_id"],
                          invoice["seller"]["name"], invoice["ticket_type"]))
        self.assertEqual(("中国建设银行芜湖分行", "6217000000000000001"),
                         (invoice["seller_bank_name"], invoice["seller_bank_account"]))
        line = invoice["lines"][0]
        self.assertEqual(("*金属制品*金属制品", "Φ12", "吨", "2", "8480", "975.58"),
                         (line["project_name"], line["spec"], line["unit"], line["quantity"], line["amount"],
                          line["tax_amount"]))
        self.assertIn("当前未查询到购买方纳税人信息", invoice["prompt_confirmed"])
        self.assertEqual(1, invoice["downloads"])
        self.assertEqual(["91340200MA2HT0003Z"], state["bank_prompt_suppressed"])

        # "继续开票": an empty form first, the ticket drawer a moment later.
        page.click("__t.byText('继续开票')")
        page.wait("""location.pathname === '/blue-invoice-makeout/invoice-makeout' &&
            ['蓝字发票开具', '开票信息', '发票开具'].every((t) => document.body.innerText.includes(t))""")
        self.assertFalse(page.evaluate(self.drawer_open()))
        self.assertEqual("", page.evaluate("document.querySelectorAll('[placeholder=\"请输入\"]')[0].value"))
        page.wait(self.drawer_open(), what="drawer after 继续开票")
        self.assert_no_script_errors()


class PagesAndVariantsTest(PageTestCase):
    def test_every_page_loads_without_script_errors(self):
        self.open("/login", self.text_present("模拟扫码完成"))
        self.log_in()
        status, _, body = self.sandbox.request("POST", "/api/invoices", {
            "ticket_type": "普通发票", "buyer_name": "上海明远贸易有限公司", "buyer_tax_id": "91310000MA1MY0001A",
            "lines": [{"project_name": "*蔬菜*蔬菜", "quantity": "1", "amount": "10"}]}, self.sandbox.login_cookie())
        self.assertEqual(200, status)
        number = body["invoice"]["invoice_number"]
        pages = [
            ("/loginb/", "我的工作台", "!!document.querySelector('.leftTopItem .title')"),
            ("/loginb/account-center", "账户中心", self.text_present("身份切换")),
            ("/invoice-business/", "发票业务", "!!document.querySelector('.app_name__bold')"),
            ("/invoice-business/blue-invoice", "发票业务", self.text_present("立即开票")),
            (FORM_PATH, "蓝字发票开具", "!!document.querySelector('.hide-side-layout__container-footer')"),
            (f"/blue-invoice-makeout/invoice-result?fphm={number}", "蓝字发票开具", self.text_present(number)),
        ]
        for path, title, ready in pages:
            with self.subTest(path):
                self.open(path, ready)
                self.assertIn(title, self.page.evaluate("document.title"))
        self.assert_no_script_errors()

    def test_ticket_dialog_inside_a_frame(self):
        self.sandbox.control("POST", "switches", {"ticket_dialog_frame": True})
        self.log_in()
        self.open("/invoice-business/blue-invoice", self.text_present("立即开票"))
        self.page.click("__t.byText('立即开票')")
        frame = self.page.frame_context("ticket_frame")
        self.page.wait("__t.visible(document.querySelector('.t-dialog'))", context=frame)
        self.assertFalse(self.page.evaluate("!!document.querySelector('.t-dialog')"))
        self.page.evaluate("document.querySelector('input[placeholder*=\"请选择\"]').click()", context=frame)
        self.page.wait("!!document.querySelector('li.t-select-option')", context=frame)
        self.page.evaluate("""(() => { const i = document.querySelector('input[placeholder*="请选择"]');
            for (const [k, c] of [['ArrowDown', 40], ['ArrowDown', 40], ['Enter', 13]])
              i.dispatchEvent(new KeyboardEvent('keydown', {key: k, keyCode: c, bubbles: true})); })()""",
                           context=frame)
        self.page.wait("document.querySelector('input[placeholder*=\"请选择\"]').value === '普通发票'", context=frame)
        self.page.evaluate("__t.byText('确定').click()", context=frame)
        self.page.wait(f"location.pathname === '{FORM_PATH}'")
        self.page.wait(self.drawer_open())
        self.assert_no_script_errors()

    def test_jitter_leaves_hidden_copies_of_closed_lists(self):
        self.sandbox.control("POST", "jitter", {"max_ms": 200, "seed": 3})
        self.log_in()
        self.open("/invoice-business/blue-invoice", self.text_present("立即开票"))
        self.page.click("__t.byText('立即开票')")
        self.page.wait("__t.visible(document.querySelector('.t-dialog'))")
        self.page.evaluate("document.querySelector('input[placeholder*=\"请选择\"]').click()")
        self.page.wait("!!document.querySelector('li.t-select-option')")
        self.page.evaluate("""document.querySelector('input[placeholder*="请选择"]').dispatchEvent(
            new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}))""")
        self.page.wait("!document.querySelector('.t-select__dropdown:not([data-stale])')")
        stale = self.page.evaluate("""[...document.querySelectorAll('.t-select__dropdown[data-stale]')].map(
            (d) => [getComputedStyle(d).display, d.textContent.includes('普通发票')])""")
        self.assertEqual([["none", True]], stale)
        self.assert_no_script_errors()

    def test_values_set_without_events_are_not_taken(self):
        self.open_form()
        self.confirm_ticket_drawer()
        self.page.evaluate("document.querySelectorAll('[placeholder=\"请输入\"]')[0].value = '无事件购方'")
        self.fill_line("蔬菜", "*蔬菜*蔬菜", "", "千克", "160", "51.85")
        self.page.click("__t.byText('发票开具')")
        self.page.wait(self.text_present("请输入购买方名称"))
        self.assertEqual([], self.sandbox.control("GET", "invoices")["invoices"])
        # The client's repair: native value setter plus input and change events is taken.
        self.page.evaluate("""(() => { const i = document.querySelectorAll('[placeholder="请输入"]')[0];
            Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(i, '上海明远贸易有限公司');
            i.dispatchEvent(new Event('input', {bubbles: true})); i.dispatchEvent(new Event('change', {bubbles: true}));
            i.blur(); })()""")
        self.page.wait("document.querySelector('[maxlength=\"20\"] input').value === '91310000MA1MY0001A'",
                       what="taxpayer number filled in for a known buyer")
        self.page.click("__t.byText('发票开具')")
        self.page.wait(self.text_present("发票下载PDF"), what="known buyer issues without a prompt")
        [invoice] = self.sandbox.control("GET", "invoices")["invoices"]
        self.assertEqual(("上海明远贸易有限公司", "", "51.85"),
                         (invoice["buyer_name"], invoice["prompt_confirmed"], invoice["total_amount"]))

    def test_unknown_prompt_and_underived_tax_rate(self):
        self.sandbox.control("POST", "switches", {"tax_rate_derived": False})
        self.open_form()
        self.confirm_ticket_drawer()
        self.fill_line("蔬菜", "*蔬菜*蔬菜", "", "千克", "1", "10")
        message = """[...document.querySelectorAll(
            '.t-message, .t-alert, .t-form__status, .t-input__extra, .t-form__help')]
            .filter(__t.visible.bind(__t)).map(__t.norm).join('|')"""
        self.assertIn("税率/征收率未带出", self.page.wait(message))
        self.assertEqual("", self.detail_values()[6])
        self.sandbox.control("POST", "switches", {"tax_rate_derived": True, "submit_prompt": "unknown"})
        self.open(FORM_PATH, self.drawer_open())
        self.confirm_ticket_drawer()
        self.page.click("document.querySelectorAll('[placeholder=\"请输入\"]')[0]")
        self.page.type_text("上海明远贸易有限公司")
        self.fill_line("蔬菜", "*蔬菜*蔬菜", "", "千克", "1", "10")
        self.page.click("__t.byText('发票开具')")
        text = self.page.wait(self.submit_prompt())
        self.assertIn("是否放弃享受减税优惠", text)
        self.assertNotIn("当前未查询到购买方纳税人信息", text)
        self.assertEqual([], self.sandbox.control("GET", "invoices")["invoices"])

    def test_panel_dialog_preselected_and_suggestion_switches(self):
        self.sandbox.control("POST", "switches", {"ticket_panel": "dialog", "ticket_preselected": True,
                                                  "suggest": "vanish", "taxid_autofill": False})
        self.log_in()
        panel = """[...document.querySelectorAll('.t-dialog')].find((d) => __t.onScreen(d) &&
            [...d.querySelectorAll('*')].some((e) => e.textContent.trim() === '选择开具信息'))"""
        self.open(FORM_PATH, panel)
        self.assertFalse(self.page.evaluate("!!document.querySelector('.t-drawer')"))
        self.assertEqual("普通发票", self.page.evaluate(f"{panel}.querySelector('.t-form-item__fppzDm input').value"))
        self.page.evaluate(f"""__t.fullClick([...{panel}.querySelectorAll('button, .t-button')]
            .find((b) => b.textContent.trim() === '确定'))""")
        self.page.wait(f"!({panel})", what="panel dialog closed")
        self.assertEqual("普通发票", self.page.evaluate("document.querySelector('.ticket-tag').textContent"))

        # A known buyer's number stays empty when the site does not fill it in.
        self.page.click("document.querySelectorAll('[placeholder=\"请输入\"]')[0]")
        self.page.type_text("上海明远贸易有限公司")
        self.page.wait("!!document.querySelector('.buyer-suggest__item')", what="buyer suggestions")
        self.page.mouse_click(10, 10)
        self.page.wait("!document.querySelector('.buyer-suggest')", what="suggestions closed by an outside click")
        self.assertEqual("", self.page.evaluate("document.querySelector('[maxlength=\"20\"] input').value"))

        # The catalogue list shows and goes away again by itself.
        self.page.click("document.querySelector('input.hwhyslwfwmc_0')")
        self.page.type_text("蔬菜")
        item = "document.querySelector('.auto-complete__list .auto-complete__item')"
        self.page.wait(item, what="catalogue list")
        self.page.wait(f"!{item}", what="catalogue list vanished")
        self.sandbox.control("POST", "switches", {"suggest": "never", "hall_delay_ms": 1000})
        self.open(FORM_PATH, panel)
        self.page.evaluate(f"__t.fullClick(__t.byText('确定', {panel}))")
        self.page.wait(f"!({panel})")
        self.page.click("document.querySelector('input.hwhyslwfwmc_0')")
        self.page.type_text("蔬菜")
        time.sleep(1.0)  # longer than the normal list delay; "never" must still show nothing
        self.assertFalse(self.page.evaluate(f"!!{item}"))

        # A slow hall shows its header at once and its tiles later.
        self.open("/invoice-business/", "!!document.querySelector('.second-level-header__left-title')")
        self.assertFalse(self.page.evaluate("!!document.querySelector('.app_name__bold')"))
        self.page.wait("!!document.querySelector('.app_name__bold')", what="hall tiles")
        self.assert_no_script_errors()

    def test_double_download_and_expired_session(self):
        self.sandbox.control("POST", "switches", {"download": "double"})
        self.log_in()
        status, _, body = self.sandbox.request("POST", "/api/invoices", {
            "ticket_type": "普通发票", "buyer_name": "测试购方",
            "lines": [{"project_name": "*蔬菜*蔬菜", "quantity": "1", "amount": "10"}]}, self.sandbox.login_cookie())
        number = body["invoice"]["invoice_number"]
        self.open(f"/blue-invoice-makeout/invoice-result?fphm={number}", self.text_present("发票下载PDF"))
        self.page.click("__t.byText('发票下载PDF')")
        files = [os.path.basename(p) for p in self.wait_for_files(2)]
        self.assertEqual(2, len(files))
        self.assertTrue(all(re.search(number, name) and name.endswith(".pdf") for name in files), files)

        self.sandbox.control("POST", "switches", {"download": "fail"})
        self.page.click("__t.byText('发票下载PDF')")
        self.page.wait(self.text_present("发票文件生成失败，请稍后重试"), what="download failure toast")
        self.assertEqual(2, len(self.pdf_files()))

        self.sandbox.control("POST", "expire-session")
        self.page.click("__t.byText('继续开票')")
        self.page.wait("location.pathname === '/login' && document.title.includes('登录')",
                       what="back to the login page")



class QueryPageTest(PageTestCase):
    """The 发票查询 page: filters, the late table and its hidden stale copies, paging, PDF."""

    def issue(self, buyer, amount):
        status, _, body = self.sandbox.request("POST", "/api/invoices", {
            "ticket_type": "普通发票", "buyer_name": buyer,
            "lines": [{"project_name": "*蔬菜*蔬菜", "quantity": "1", "amount": amount}]},
            self.sandbox.login_cookie())
        self.assertEqual(200, status, body)
        return body["invoice"]["invoice_number"]

    def set_filter(self, name, value):
        self.page.evaluate(f"""(() => {{ const i = document.querySelector('input[name={name}]');
            i.value = {js(value)}; i.dispatchEvent(new Event('input', {{bubbles: true}})); }})()""")

    def shown_table(self):
        """The displayed result body once it is no longer loading: its page and its rows."""
        return self.page.wait("""(() => {
            const body = [...document.querySelectorAll('.query-result-body')].find(
              (b) => __t.visible(b) && !b.classList.contains('query-loading'));
            if (!body || body.dataset.seen) return null;
            body.dataset.seen = '1';
            return {page: body.dataset.page || '', text: body.classList.contains('query-empty') ? __t.norm(body) : '',
                    rows: [...body.querySelectorAll('tr.query-row')].map(
                      (r) => [...r.querySelectorAll('td')].slice(1, 6).map((c) => c.textContent))}; })()""",
                              what="query result")

    def test_filters_late_table_with_stale_copies_paging_and_download(self):
        self.sandbox.control("POST", "switches", {"query_page_size": 2})
        self.sandbox.control("POST", "jitter", {"max_ms": 200, "seed": 5})
        numbers = [self.issue("上海明远贸易有限公司", amount) for amount in ("10", "11", "12")]
        self.issue("南京云帆科技有限公司", "10")
        self.log_in()
        self.open("/loginb/", self.text_present("发票查询统计"))
        self.page.click("__t.byText('发票查询统计')")
        self.page.wait("document.title === '发票查询 - 电子税务局' && !!document.querySelector('input[name=gmfmc]')")

        self.set_filter("gmfmc", "明远")
        self.page.click("__t.byText('查询')")
        first = self.shown_table()
        self.assertEqual(("1", [numbers[2], numbers[1]]), (first["page"], [r[0] for r in first["rows"]]))
        self.assertEqual(["上海明远贸易有限公司", "", "12"], first["rows"][0][2:])
        self.page.click("__t.byText('下一页')")
        second = self.shown_table()
        self.assertEqual(("2", [numbers[0]]), (second["page"], [r[0] for r in second["rows"]]))
        stale = self.page.evaluate("""[...document.querySelectorAll('.query-result-body[data-stale]')].map(
            (b) => getComputedStyle(b).display)""")
        self.assertTrue(stale and all(display == "none" for display in stale), stale)

        self.page.click("__t.byText('下载PDF', document.querySelector('.query-result-body:not([data-stale]) tr.query-row'))")
        files = [os.path.basename(p) for p in self.wait_for_files(1)]
        self.assertEqual(1, len(files))
        self.assertIn(numbers[0], files[0])

        self.set_filter("jshj", "99")
        self.page.click("__t.byText('查询')")
        self.assertEqual("暂无数据", self.shown_table()["text"])
        self.assert_no_script_errors()

    def test_renamed_controls(self):
        self.sandbox.control("POST", "switches", {"renamed": "blue_invoice_tile"})
        self.log_in()
        self.open("/invoice-business/", self.text_present("发票查询统计"))
        self.assertFalse(self.page.evaluate(self.text_present("蓝字发票开具")))
        self.assertTrue(self.page.evaluate(self.text_present("数电票开具")))

        self.sandbox.control("POST", "switches", {"renamed": "add_row_button"})
        self.open(FORM_PATH, self.text_present("添加明细"))
        self.assertFalse(self.page.evaluate(self.text_present("增行")))


if __name__ == "__main__":
    unittest.main()
