"""Tests of the sandbox's own rules that the client's flows rely on (run: python3 -m unittest)."""

import json
import os
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SUBJECT = {"name": "测试科技有限公司", "tax_id": "91340100MA2N0XXXXA", "province": "安徽",
           "bank_name": "", "bank_account": "", "contact_name": "", "contact_phone": ""}
LINE = {"product_id": "", "product_name": "技术服务费", "search_keyword": "", "spec": "", "unit": "项",
        "quantity": "1", "unit_price": "100", "amount": "100"}


class Sandbox:
    def __init__(self, *args):
        env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
        self.process = subprocess.Popen([sys.executable, os.path.join(HERE, "server.py"), *args],
                                        stdout=subprocess.PIPE, env=env, text=True)
        self.url = json.loads(self.process.stdout.readline())["http_url"]
        self.headers = {}

    def close(self):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()

    def call(self, method, path, body=None, headers=None):
        data = None if body is None else json.dumps(body).encode("utf-8")
        request = urllib.request.Request(self.url + path, data=data, method=method,
                                         headers=dict(self.headers, **(headers or {})))
        try:
            with urllib.request.urlopen(request, timeout=30) as reply:
                return reply.status, json.loads(reply.read() or b"{}")
        except urllib.error.HTTPError as error:
            return error.code, json.loads(error.read() or b"{}")

    def control(self, name, body=None):
        status, reply = self.call("POST" if body is not None else "GET", "/__sandbox__/" + name, body)
        assert status == 200, reply
        return reply

    def login(self, username="shop", password="secret1"):
        status, reply = self.call("POST", "/api/client/login/", {
            "username": username, "password": password, "device_name": "pc", "device_uid": "u1",
            "version": "0.2.75"})
        assert status == 200, reply
        self.headers = {"X-Device-ID": reply["device_id"], "X-Device-Token": reply["device_token"]}


class SandboxRules(unittest.TestCase):
    def setUp(self):
        self.sandbox = Sandbox()
        self.addCleanup(self.sandbox.close)
        seeded = self.sandbox.control("seed", {"username": "shop", "password": "secret1", "subjects": [SUBJECT]})
        self.subject_id = seeded["subjects"][0]
        self.sandbox.login()

    def submit(self):
        return self.sandbox.control("buyer_request", {
            "username": "shop", "subject_id": self.subject_id, "buyer": {"name": "买方公司"},
            "total_amount": "100", "items": [LINE]})["request"]

    def review(self, request_id, **extra):
        body = {"request_id": request_id, "buyer_name": "买方公司", "buyer_tax_id": "", "buyer_email": "",
                "buyer_phone": "", "total_amount": "100", "note": "", "items": [LINE]}
        body.update(extra)
        return body

    def test_long_poll_wakes_on_a_new_request(self):
        self.sandbox.control("long_poll_seconds", {"seconds": 20})
        replies = []
        waiter = threading.Thread(target=lambda: replies.append(
            self.sandbox.call("GET", "/api/client/notifications/wait/")))
        started = time.monotonic()
        waiter.start()
        # The waiter's request is logged once the sandbox holds it; then the buyer submits.
        while not any(entry["path"] == "/api/client/notifications/wait/"
                      for entry in self.sandbox.control("requests")["requests"]):
            time.sleep(0.01)
        request = self.submit()
        waiter.join(15)
        self.assertLess(time.monotonic() - started, 15)
        status, reply = replies[0]
        self.assertEqual(status, 200)
        self.assertEqual([entry["id"] for entry in reply["requests"]], [request["id"]])

    def test_long_poll_ends_empty_when_its_wait_ends(self):
        self.sandbox.control("long_poll_seconds", {"seconds": 0.2})
        self.assertEqual(self.sandbox.call("GET", "/api/client/notifications/wait/"), (200, {"requests": []}))

    def test_approval_is_idempotent_by_local_operation_id(self):
        request = self.submit()
        body = self.review(request["id"], local_operation_id="op-1", attempts=0)
        status, first = self.sandbox.call("POST", "/api/client/requests/approve/", body)
        self.assertEqual(status, 200, first)
        body["attempts"] = 1
        status, second = self.sandbox.call("POST", "/api/client/requests/approve/", body)
        self.assertEqual(status, 200, second)
        self.assertEqual(first["task"]["task_id"], second["task"]["task_id"])
        tasks = self.sandbox.call("GET", "/api/client/tasks/pull/?status=waiting")[1]["tasks"]
        self.assertEqual(len(tasks), 1)

    def test_a_stale_save_answers_the_request_as_it_was(self):
        request = self.submit()
        self.sandbox.control("stale_save", {"username": "shop"})
        saves = [self.sandbox.call("POST", "/api/client/requests/save/", self.review(request["id"], total_amount=amount))
                 for amount in ("120", "130")]
        self.assertEqual([reply["request"]["total_amount"] for status, reply in saves], ["100", "130"])

    def test_events_after_an_id_and_reconcile_when_history_is_gone(self):
        first = self.sandbox.control("console_task", {"username": "shop", "subject_id": self.subject_id,
                                                      "buyer_name": "甲", "total_amount": "1", "items": [LINE]})
        latest = self.sandbox.call("GET", "/api/client/tasks/events/")[1]["latest_event_id"]
        self.sandbox.control("task_status", {"username": "shop", "task_id": first["task"]["task_id"],
                                             "status": "cancelled"})
        status, reply = self.sandbox.call("GET", "/api/client/tasks/events/?last_event_id=" + latest)
        self.assertEqual(status, 200)
        self.assertEqual([(event["task_id"], event["status"]) for event in reply["events"]],
                         [(first["task"]["task_id"], "cancelled")])
        self.assertFalse(reply["need_reconcile"])
        self.sandbox.control("trim_events", {"username": "shop"})
        reply = self.sandbox.call("GET", "/api/client/tasks/events/?last_event_id=" + latest)[1]
        self.assertTrue(reply["need_reconcile"])

    def test_a_reconcile_can_be_asked_for_beside_new_events(self):
        task = {"username": "shop", "subject_id": self.subject_id, "buyer_name": "甲", "total_amount": "1",
                "items": [LINE]}
        self.sandbox.control("console_task", task)
        latest = self.sandbox.call("GET", "/api/client/tasks/events/")[1]["latest_event_id"]
        self.sandbox.control("console_task", task)
        self.sandbox.control("reconcile_next", {"username": "shop"})
        path = "/api/client/tasks/events/?last_event_id=" + latest
        reply = self.sandbox.call("GET", path)[1]
        self.assertEqual(len(reply["events"]), 1)
        self.assertTrue(reply["need_reconcile"])
        self.assertFalse(self.sandbox.call("GET", path)[1]["need_reconcile"])

    def test_quota_members_can_be_set_and_left_out(self):
        self.sandbox.control("quota", {"username": "shop", "remaining_count": 3, "pdf_max_bytes": None})
        status, reply = self.sandbox.call("GET", "/api/client/official-email/quota/")
        self.assertEqual((status, reply["quota"]), (200, {"remaining_count": 3, "pending_delivery_count": 0}))

    def test_a_fault_after_the_handling_loses_the_reply_of_work_done(self):
        request = self.submit()
        self.sandbox.control("faults", {"kind": "html_error", "path": "/api/client/requests/approve/",
                                        "after": True, "times": 1})
        body = self.review(request["id"], local_operation_id="op-1", attempts=0)
        with self.assertRaises(urllib.error.HTTPError) as refused:
            urllib.request.urlopen(urllib.request.Request(
                self.sandbox.url + "/api/client/requests/approve/", data=json.dumps(body).encode("utf-8"),
                method="POST", headers=self.sandbox.headers), timeout=30)
        self.assertEqual(refused.exception.code, 500)
        refused.exception.close()
        status, again = self.sandbox.call("POST", "/api/client/requests/approve/", body)
        self.assertEqual(status, 200, again)
        self.assertTrue(again["duplicate"])

    def test_a_held_request_waits_for_its_release(self):
        self.sandbox.control("faults", {"kind": "hold", "path": "/api/client/subjects/", "times": 1})
        replies = []
        caller = threading.Thread(target=lambda: replies.append(self.sandbox.call("GET", "/api/client/subjects/")))
        caller.start()
        deadline = time.monotonic() + 20
        while self.sandbox.control("faults/held")["held"] != 1 and time.monotonic() < deadline:
            time.sleep(0.01)
        self.assertEqual(replies, [])
        self.sandbox.control("faults/release", {})
        caller.join(20)
        self.assertEqual(replies[0][0], 200)
        self.assertEqual(self.sandbox.control("faults/held")["held"], 0)

    def test_a_late_answer_comes_after_the_work_is_done(self):
        request = self.submit()
        self.sandbox.control("faults", {"kind": "late", "path": "/api/client/requests/approve/", "times": 1})
        replies = []
        body = self.review(request["id"], local_operation_id="op-late", attempts=0)
        caller = threading.Thread(target=lambda: replies.append(
            self.sandbox.call("POST", "/api/client/requests/approve/", body)))
        caller.start()
        deadline = time.monotonic() + 20
        while self.sandbox.control("faults/held")["held"] != 1 and time.monotonic() < deadline:
            time.sleep(0.01)
        # The task exists while its answer is still held.
        self.assertEqual(replies, [])
        self.assertEqual(len(self.sandbox.control("state")["accounts"]["shop"]["tasks"]), 1)
        self.sandbox.control("faults/release", {})
        caller.join(20)
        self.assertEqual(replies[0][0], 200)

    def test_password_change_elsewhere_logs_out_old_devices(self):
        self.sandbox.control("change_password", {"username": "shop", "new_password": "secret2"})
        status, reply = self.sandbox.call("GET", "/api/client/subjects/")
        self.assertEqual(status, 401)
        self.assertEqual(reply["message"], "账号密码已修改，请重新登录。")

    def test_email_config_never_takes_a_password(self):
        status, reply = self.sandbox.call("POST", "/api/client/email-config/", {
            "provider": "qq", "email_address": "a@qq.com", "smtp_server": "smtp.qq.com", "smtp_port": "465",
            "use_ssl": True, "password": "x"})
        self.assertEqual(status, 400, reply)

    def test_email_config_port_is_text_and_empty_for_the_official_mailbox(self):
        config = {"provider": "qq", "email_address": "a@qq.com", "smtp_server": "smtp.qq.com",
                  "smtp_port": "465", "use_ssl": True}
        status, reply = self.sandbox.call("POST", "/api/client/email-config/", config)
        self.assertEqual(status, 200, reply)
        self.assertEqual(reply["config"]["smtp_port"], "465")
        status, reply = self.sandbox.call("POST", "/api/client/email-config/", {
            "provider": "official", "email_address": "", "smtp_server": "", "smtp_port": "", "use_ssl": True})
        self.assertEqual(status, 200, reply)
        for bad in (465, "abc", "70000"):
            status, reply = self.sandbox.call("POST", "/api/client/email-config/", dict(config, smtp_port=bad))
            self.assertEqual(status, 400, (bad, reply))



class SandboxDemo(unittest.TestCase):
    def test_the_demo_account_has_requests_waiting(self):
        sandbox = Sandbox("--demo")
        self.addCleanup(sandbox.close)
        sandbox.login("demo", "demo123")
        status, reply = sandbox.call("GET", "/api/client/requests/pending/")
        self.assertEqual(status, 200)
        self.assertEqual(len(reply["requests"]), 2)

    def pending(self, sandbox):
        return sandbox.call("GET", "/api/client/requests/pending/")[1]["requests"]

    def wait_for_pending(self, sandbox, count):
        deadline = time.monotonic() + 30
        while len(self.pending(sandbox)) < count:
            self.assertLess(time.monotonic(), deadline, "no buyer request arrived")
            time.sleep(0.05)

    def test_buyers_keep_sending_requests_until_switched_off(self):
        sandbox = Sandbox("--demo", "--buyer-request-seconds", "0.05-0.1")
        self.addCleanup(sandbox.close)
        sandbox.login("demo", "demo123")
        self.wait_for_pending(sandbox, 4)
        settings = sandbox.control("buyer_requests", {"enabled": False})
        self.assertFalse(settings["enabled"])
        stopped_at = len(self.pending(sandbox))
        time.sleep(0.5)
        self.assertEqual(len(self.pending(sandbox)), stopped_at)
        self.assertEqual(sandbox.control("buyer_requests")["produced"], stopped_at - 2)
        sandbox.control("buyer_requests", {"enabled": True})
        self.wait_for_pending(sandbox, stopped_at + 1)

    def test_the_default_pace_is_twenty_to_sixty_seconds(self):
        sandbox = Sandbox("--demo")
        self.addCleanup(sandbox.close)
        settings = sandbox.control("buyer_requests")
        self.assertEqual((settings["enabled"], settings["min_seconds"], settings["max_seconds"]),
                         (True, 20, 60))
        for bad in ({"enabled": "no"}, {"min_seconds": 5, "max_seconds": 1}):
            status, _ = sandbox.call("POST", "/__sandbox__/buyer_requests", bad)
            self.assertEqual(status, 400, bad)

    def test_without_the_demo_no_buyer_sends_anything(self):
        sandbox = Sandbox()
        self.addCleanup(sandbox.close)
        self.assertFalse(sandbox.control("buyer_requests")["enabled"])
        status, _ = sandbox.call("POST", "/__sandbox__/buyer_requests", {"enabled": True})
        self.assertEqual(status, 400)

    def test_the_tax_regions_point_at_the_local_tax_site(self):
        sandbox = Sandbox("--demo", "--taxsite-url", "http://127.0.0.1:8765")
        self.addCleanup(sandbox.close)
        sandbox.login("demo", "demo123")
        regions = sandbox.call("GET", "/api/client/tax-regions/")[1]["regions"]
        self.assertIn("安徽", [region["province"] for region in regions])
        self.assertEqual({region["tax_url"] for region in regions}, {"http://127.0.0.1:8765/"})
        subjects = sandbox.call("GET", "/api/client/subjects/")[1]["subjects"]
        self.assertEqual([subject["province"] for subject in subjects], ["安徽"])


    def test_the_demo_support_contact_is_served_before_login_with_its_qr_image(self):
        sandbox = Sandbox("--demo")
        self.addCleanup(sandbox.close)
        status, reply = sandbox.call("GET", "/api/client/support-contact/")
        self.assertEqual(status, 200)
        contact = reply["contact"]
        self.assertTrue(contact["qq"] and contact["wechat"])
        self.assertEqual(contact["wechat_qr_url"], sandbox.url + "/support/wechat-qr.png")
        with urllib.request.urlopen(contact["wechat_qr_url"], timeout=30) as image:
            self.assertEqual(image.headers["Content-Type"], "image/png")
            self.assertTrue(image.read().startswith(b"\x89PNG"))


class BuyerRequestContents(unittest.TestCase):
    """What the producer makes, without a server: requests a merchant could approve as they are."""

    def test_requests_name_the_merchants_subject_and_products_with_matching_amounts(self):
        import random
        from decimal import Decimal

        import buyer_requests
        import control
        from server import Sandbox as ServiceSandbox

        sandbox = ServiceSandbox()
        control.seed_demo(sandbox)
        account = sandbox.state.account("demo")
        producer = buyer_requests.BuyerRequestProducer(sandbox.state, "demo", rng=random.Random(7))
        products = {product["public_id"]: product for product in account["products"].values()}
        seen_products = set()
        line_counts = set()
        for _ in range(200):
            request = producer.produce_one()
            self.assertEqual(request["invoice_subject"]["name"], "合肥启明信息技术有限公司")
            self.assertRegex(request["buyer"]["tax_id"], r"^[0-9A-Z]{18}$")
            self.assertTrue(request["buyer"]["name"].endswith("有限公司"))
            self.assertIn("@", request["buyer"]["email"])
            line_counts.add(len(request["items"]))
            for line in request["items"]:
                product = products[line["product_id"]]
                seen_products.add(product["name"])
                self.assertEqual((line["product_name"], line["search_keyword"], line["unit"]),
                                 (product["name"], product["search_keyword"], product["unit"]))
                self.assertEqual(Decimal(line["quantity"]) * Decimal(line["unit_price"]), Decimal(line["amount"]))
                self.assertRegex(line["amount"], r"^[1-9][0-9]*\.[0-9]{2}$")
                if product["default_unit_price"]:
                    self.assertEqual(Decimal(line["unit_price"]), Decimal(product["default_unit_price"]))
            self.assertEqual(sum(Decimal(line["amount"]) for line in request["items"]),
                             Decimal(request["total_amount"]))
            self.assertRegex(request["total_amount"], r"^[1-9][0-9]*\.[0-9]{2}$")
        self.assertEqual(seen_products, {"软件开发服务", "咨询服务"})
        # Mostly one line, sometimes two or three.
        self.assertEqual(line_counts, {1, 2, 3})
        self.assertEqual(producer.settings()["produced"], 200)
        self.assertEqual(len(account["requests"]), 202)


class SandboxStateFile(unittest.TestCase):
    def test_the_state_survives_a_restart(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "state.json")
            first = Sandbox("--state-file", path)
            try:
                first.control("seed", {"username": "shop", "password": "secret1", "subjects": [SUBJECT]})
                first.login()
                status, _ = first.call("POST", "/api/client/products/save/", {"name": "服务"})
                self.assertEqual(status, 200)
            finally:
                first.close()
            second = Sandbox("--state-file", path)
            try:
                second.login()
                products = second.call("GET", "/api/client/products/")[1]["products"]
                self.assertEqual([product["name"] for product in products], ["服务"])
            finally:
                second.close()


if __name__ == "__main__":
    unittest.main()
