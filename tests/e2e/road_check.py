#!/usr/bin/env python3
"""The whole road of an invoice through the real client, headless, checked from outside.

    road_check.py --driver PATH --demo-mailbox PATH --work DIR [--pace F] [ROAD ...]

For each road (all of them by default): fresh sandboxes (tax site, mail server, service with the
demo merchant and one buyer request), a fresh data folder whose own mailbox is the mail server,
and the client under kestrova_road_driver, which logs in, approves the request in the review
section, opens the browser and runs auto-invoicing from the tasks section. Screenshots of the
sections at a few moments are left in each road's folder. What happened is then
read from the sandboxes, the mail folder and the client's logs. One line per check; the exit
status is 1 when any check failed.

Roads: "road" (nothing goes wrong), "multi_line" (a request of three lines with a remark),
"service_down" (the service fails the result upload),
"mail_refused" (the mail server refuses the login), "mail_down" (the mail server is stopped
during the run and started again after it), "browser_closed" (the browser ends before
the invoice is submitted), "session_expired" (the tax site's login ends during the run),
"service_frozen" (the service stops answering for a while before the run, then comes back),
"held_then_reconciled" (the browser is killed right after the site issued the invoice, so the
task is held; the browser is opened again and "核实开票结果" finds the invoice on the site).
On every road, no text the client showed (message boxes, labels, buttons, the status bar) may
hold English words.
"""

import argparse
import pathlib
import shutil
import signal
import sqlite3
import subprocess
import sys
import threading
import time
from decimal import Decimal

from road_client import Client, ClientError
from road_sandboxes import MailServer, Service, TaxSite, wait_for

PASSWORD = "demo123"
MAIL_ADDRESS = "demo@mail.kestrova.test"
MAIL_CODE = "road-mail-code-5Jq8"
BUYER = {"name": "上海明远贸易有限公司", "tax_id": "91310000MA1MY0001A", "email": "finance@mingyuan.example.com"}
AMOUNT = "1280.00"
# The one line of the plain road; the multi-line road's three lines and remark.
SOFTWARE = {"product_name": "软件开发服务", "search_keyword": "*信息技术服务*软件开发服务", "unit": "项"}
CONSULTING = {"product_name": "咨询服务", "search_keyword": "*现代服务*咨询服务", "unit": "次"}
THREE_LINES = [dict(SOFTWARE, product=0, quantity="1", unit_price="1280.00", amount="1280.00"),
               dict(CONSULTING, product=1, quantity="3", unit_price="500", amount="1500.00"),
               dict(SOFTWARE, product=0, spec="运维", quantity="2", unit_price="99.99", amount="199.98")]
THREE_LINES_TOTAL = "2979.98"
REMARK = "合同编号：HT-2026-0005"
SESSION_NOTICE = "税局登录已失效，请在浏览器中重新登录后再开始"
# Values the road's peers give the client, which it shows as they are: the account name and the
# service's support WeChat id ("kestrova-demo").
ROAD_VALUES = {"demo", "kestrova"}
SERVER_OK = "● 服务器正常"
SERVER_UNREACHABLE = "● 无法连接服务器"
# The tax site's page delays scaled as in its own tests; the hall's tiles, when a road closes the
# browser or ends the session before them, wait long enough for that to happen first.
SITE_DELAY_SCALE = 0.3
HALL_DELAY_MS = 20000


class Road:
    """One run of the road: its peers, the client, and the checks it printed."""

    def __init__(self, name, options):
        self.name = name
        self.options = options
        self.folder = options.work / name
        shutil.rmtree(self.folder, ignore_errors=True)
        self.folder.mkdir(parents=True)
        self.failures = 0
        self.peers = []
        self.client = None
        self.task_id = ""
        self.expected_lines = []
        self.expected_total = AMOUNT
        self.phases = []
        self.last_mark = time.monotonic()

    def check(self, what, ok, detail=""):
        print(f"{'PASS' if ok else 'FAIL'} {self.name}: {what}{'' if ok else f' ({detail})'}", flush=True)
        if not ok:
            self.failures += 1
        return ok

    # --- the peers and the client ------------------------------------------------------------

    def start(self, mail_login=None, lines=None, total=AMOUNT, note=""):
        """Peers, the client logged in and the buyer's request approved; lines as in THREE_LINES,
        each naming its product by its index among the demo's products."""
        self.site = self.peer(TaxSite(self.folder))
        self.site.switches(delay_scale=SITE_DELAY_SCALE)
        self.mail = self.peer(MailServer(self.folder, mail_login))
        self.service = self.peer(Service(self.folder, self.site.url))
        ids = self.service.control("POST", "demo_account")
        lines = lines or [dict(SOFTWARE, product=0, quantity="1", unit_price=AMOUNT, amount=AMOUNT)]
        items = [{"product_id": ids["products"][line["product"]], "spec": line.get("spec", ""),
                  **{key: value for key, value in line.items() if key not in ("product", "spec")}}
                 for line in lines]
        self.expected_lines = items
        self.expected_total = total
        self.service.control("POST", "buyer_request", {
            "username": "demo", "subject_id": ids["subjects"][0], "buyer": BUYER, "total_amount": total,
            "items": items, "note": note})
        trust = self.folder / "trust.pem"
        trust.write_text(pathlib.Path("/etc/ssl/certs/ca-certificates.crt").read_text()
                         + pathlib.Path(self.mail.ca_file).read_text())
        self.options.setup_mailbox(self.folder / "data", self.mail.port)
        self.mark("peers")
        self.client = Client(self.options.driver, self.folder, self.service.url, trust, self.options.pace)
        self.client.do("login", "demo", PASSWORD)
        self.client.do("approve_all")
        task = wait_for(lambda: next(iter(self.service.account("demo")["tasks"].values()), None), 30)
        self.task_id = task["task_id"] if task else ""
        self.client.do("wait_tasks", "1")

    def mark(self, phase):
        """Ends a phase of the road's timing: the time since the previous mark."""
        now = time.monotonic()
        self.phases.append((phase, now - self.last_mark))
        self.last_mark = now

    def timing(self):
        return ", ".join(f"{phase} {seconds:.1f} s" for phase, seconds in self.phases)

    def peer(self, process_owner):
        self.peers.append(process_owner.process)
        return process_owner

    def stop(self):
        if self.client:
            self.client.stop()
        for process in reversed(self.peers):
            process.stop()

    def run(self):
        """Opens the browser and runs auto-invoicing; the run log."""
        self.client.do("open_browser")
        return self.client.do("run", timeout=600)["run_log"]

    def watch_site(self, event, action):
        """Does the action once the tax site records the event (on a thread of its own)."""
        def watch():
            if wait_for(lambda: any(e.get("kind") == event for e in self.site.events()), 120, 0.05):
                action()
        thread = threading.Thread(target=watch, daemon=True)
        thread.start()
        return thread

    # --- what is checked from outside ----------------------------------------------------------

    def service_task(self):
        return self.service.account("demo")["tasks"].get(self.task_id, {})

    def check_issued_once(self):
        invoices = self.site.invoices()
        if not self.check("the tax site issued exactly one invoice", len(invoices) == 1, f"{len(invoices)} issued"):
            return None
        invoice = invoices[0]
        self.check("the invoice names the buyer and the amount",
                   (invoice["buyer_name"], invoice["buyer_tax_id"], Decimal(str(invoice["total_amount"])))
                   == (BUYER["name"], BUYER["tax_id"], Decimal(self.expected_total)),
                   f"{invoice['buyer_name']} {invoice['buyer_tax_id']} {invoice['total_amount']}")
        issued = [(line["project_name"], line["spec"], line["unit"], Decimal(line["quantity"]),
                   Decimal(line["amount"])) for line in invoice["lines"]]
        asked = [(line["search_keyword"], line["spec"], line["unit"], Decimal(line["quantity"]),
                  Decimal(line["amount"])) for line in self.expected_lines]
        self.check("every line is on the invoice as the request asked", issued == asked, f"{issued}")
        return invoice

    def check_service_complete(self, invoice, timeout=30):
        task = wait_for(lambda: self.service_task() if self.service_task().get("status") == "success" else None,
                        timeout)
        self.check("the service has the task complete with the invoice number",
                   task is not None and task.get("invoice_number") == invoice["invoice_number"],
                   f"service task: {self.service_task().get('status')} {self.service_task().get('invoice_number')}")

    def check_mail(self, invoice):
        messages = wait_for(self.mail.messages, 30) or []
        if not self.check("the mail server received one mail", len(messages) == 1, f"{len(messages)} mails"):
            return
        message = messages[0]
        self.check("the mail is addressed to the buyer", BUYER["email"] in str(message["To"]), str(message["To"]))
        attachments = [part.get_content() for part in message.iter_attachments()
                       if part.get_content_type() == "application/pdf"]
        pdf = self.site.pdf(invoice["invoice_number"])
        saved = [path.read_bytes() for path in (self.folder / "data").rglob("*.pdf")]
        self.check("the mail carries the tax site's PDF byte for byte", attachments == [pdf],
                   f"{len(attachments)} PDF attachments")
        self.check("the client saved that same PDF", pdf in saved, f"{len(saved)} PDFs in the data folder")

    def deliveries(self):
        """The client's delivery records, oldest first, read from its database."""
        database = self.folder / "data" / "client.db"
        if not database.exists():
            return []
        with sqlite3.connect(f"file:{database}?mode=ro", uri=True) as connection:
            connection.row_factory = sqlite3.Row
            return [dict(row) for row in connection.execute(
                "SELECT task_id, recipient, channel, state, attempts, failure_reason "
                "FROM invoice_deliveries ORDER BY id")]

    def check_delivered(self):
        sent = wait_for(lambda: [d for d in self.deliveries() if d["state"] == "sent"], 30) or []
        records = self.deliveries()
        self.check("the store holds one delivery, sent to the buyer",
                   len(records) == 1 and len(sent) == 1 and sent[0]["recipient"] == BUYER["email"]
                   and sent[0]["task_id"] == self.task_id, f"{records}")

    def check_no_secrets(self):
        secrets = {"merchant password": PASSWORD, "mail code": MAIL_CODE}
        for number, token in enumerate(self.service.device_tokens("demo")):
            secrets[f"device token {number + 1}"] = token
        leaks = [f"{name} in {path.name}" for path, text in self.client.log_texts().items()
                 for name, secret in secrets.items() if secret in text]
        self.check("no secret in any log of the client", not leaks, ", ".join(leaks))
        sent = [entry["path"] for entry in self.service.control("GET", "requests")["requests"]
                if MAIL_CODE in entry["body"] or MAIL_CODE in entry["query"]]
        self.check("the mail code never reached the service", not sent, ", ".join(sent))

    def check_no_english(self):
        report = self.client.do("report")
        # Kept beside the road's other files, for reading what the merchant was shown.
        (self.folder / "shown_texts.txt").write_text("\n".join(report["shown_texts"]) + "\n", encoding="utf-8")
        self.check("the client's screens were read", SERVER_OK in report["shown_texts"], "no status bar read")
        english = [f"{entry['text']!r} ({', '.join(entry['words'])})" for entry in report["english"]
                   if not set(entry["words"]) <= ROAD_VALUES]
        self.check("no English in any box, label, status message, run log or tasks table", not english, "; ".join(english))

    def server_state_reads(self, words, timeout):
        """The status bar's connection state once it starts with the words, else None."""
        def state():
            shown = self.client.do("report")["server_state"]
            return shown if shown.startswith(words) else None
        return wait_for(state, timeout, 1)

    def screenshots(self, moment, sections):
        """The window at this moment of the road, one PNG per section, in the road's folder."""
        for section in sections:
            self.client.do("screenshot", str(self.folder / f"{moment}-{section}.png"), section)

    def check_task_back(self):
        tasks = self.client.do("report")["tasks"]
        task = next((row for row in tasks if row.get("task_id") == self.task_id), {})
        self.check("the task is back among the waiting ones with its reason",
                   task.get("status") == "pending" and not task.get("held") and task.get("failure_reason"),
                   f"{task}")
        self.check("the service still waits for the task", self.service_task().get("status") != "success",
                   self.service_task().get("status"))


# --- the roads ------------------------------------------------------------------------------------

SECTIONS = ["manual", "review", "tasks", "history", "settings"]


def road(r):
    r.start()
    r.screenshots("approved", SECTIONS)
    r.run()
    r.screenshots("issued", SECTIONS)
    invoice = r.check_issued_once()
    if invoice:
        r.check_service_complete(invoice)
        r.check_mail(invoice)
        r.check_delivered()


def multi_line(r):
    r.start(lines=THREE_LINES, total=THREE_LINES_TOTAL, note=REMARK)
    names = " / ".join(line["product_name"] for line in THREE_LINES)
    rows = r.client.do("report")["task_rows"]
    r.check("the tasks section shows the three lines", any(names in row for row in rows), f"{rows}")
    r.run()
    invoice = r.check_issued_once()
    if invoice:
        r.check("the invoice carries the remark", invoice["note"] == REMARK, invoice["note"])
        r.check_service_complete(invoice)
        r.check_mail(invoice)


def service_down(r):
    r.start()
    complete = f"/api/executor/tasks/{r.task_id}/complete/"
    r.service.control("POST", "faults", {"kind": "html_error", "status": 503, "path": complete})
    r.run()
    invoice = r.check_issued_once()
    tried = wait_for(lambda: r.service.requests_to(complete), 60)
    r.check("the result upload was tried while the service was down", bool(tried))
    r.check("the service did not take it then", r.service_task().get("status") != "success",
            r.service_task().get("status"))
    r.service.control("POST", "faults/clear")
    if invoice:
        # The next periodic pass sends it again.
        r.check_service_complete(invoice, timeout=120)
        r.check_mail(invoice)


def mail_refused(r):
    r.start(mail_login=("someone-else@mail.kestrova.test", "another-code"))
    r.run()
    invoice = r.check_issued_once()
    if invoice:
        r.check_service_complete(invoice)
    # A refused login is final: the delivery says so, and nothing is tried again.
    failed = wait_for(lambda: [d for d in r.deliveries() if d["state"] == "failed"], 90, 1) or []
    r.check("the delivery failed for good with the reason", len(failed) == 1 and "邮箱认证失败"
            in failed[0]["failure_reason"], f"{r.deliveries()}")
    r.check("no mail was delivered", not r.mail.messages(), f"{len(r.mail.messages())} mails")


def mail_down(r):
    r.start()
    port = r.mail.port
    r.mail.process.stop()
    r.run()
    invoice = r.check_issued_once()
    waiting = wait_for(lambda: [d for d in r.deliveries() if d["state"] == "waiting" and d["attempts"] >= 1],
                       60, 0.5) or []
    r.check("the delivery waits for the mail server after a failed attempt", len(waiting) == 1,
            f"{r.deliveries()}")
    r.mail = r.peer(MailServer(r.folder, port=port))
    if invoice:
        r.check_service_complete(invoice)
        # The next attempt is at most a minute after the failed one; the sender looks twice a minute.
        messages = wait_for(lambda: r.mail.messages() if r.mail.messages() else None, 150, 1)
        r.check("the mail arrived once the server was back", bool(messages), "no mail")
        r.check_mail(invoice)
        r.check_delivered()


def browser_closed(r):
    r.start()
    r.site.switches(hall_delay_ms=HALL_DELAY_MS)
    watcher = r.watch_site("identity_switched", r.client.close_browser)
    r.run()
    watcher.join(timeout=5)
    r.check("nothing was issued while the browser was gone", not r.site.invoices(), f"{len(r.site.invoices())}")
    r.check_task_back()
    r.site.switches(hall_delay_ms=0)
    r.run()
    invoice = r.check_issued_once()
    if invoice:
        r.check_service_complete(invoice)
        r.check_mail(invoice)


def session_expired(r):
    r.start()
    r.site.switches(hall_delay_ms=HALL_DELAY_MS)

    def end_session():
        r.site.switches(auto_login=False)
        r.site.control("POST", "expire-session")
    watcher = r.watch_site("identity_switched", end_session)
    run_log = r.run()
    watcher.join(timeout=5)
    report = r.client.do("report")
    r.check("the run stopped with the notice",
            any(SESSION_NOTICE in box["text"] for box in report["message_boxes"]), f"{report['message_boxes']}")
    r.check("the run log says why", any("登录已失效" in line for line in run_log), "no log line")
    r.check("nothing was issued", not r.site.invoices(), f"{len(r.site.invoices())}")
    tasks = [row for row in report["tasks"] if row.get("task_id") == r.task_id]
    r.check("the task still waits", bool(tasks) and tasks[0].get("status") == "pending", f"{tasks}")


def service_frozen(r):
    r.start()
    frozen = r.service.process.process
    frozen.send_signal(signal.SIGSTOP)
    try:
        # A call runs into its time-out, or the last answer grows old: either way the bar says so.
        shown = r.server_state_reads(SERVER_UNREACHABLE, 180)
        r.check("the status bar says the service cannot be reached", bool(shown),
                r.client.do("report")["server_state"])
        r.screenshots("frozen", ["review", "tasks"])
    finally:
        frozen.send_signal(signal.SIGCONT)
    shown = r.server_state_reads(SERVER_OK, 120)
    r.check("the status bar says the service answers again", bool(shown), r.client.do("report")["server_state"])
    r.run()
    invoice = r.check_issued_once()
    if invoice:
        r.check_service_complete(invoice)
        r.check_mail(invoice)


def held_then_reconciled(r):
    r.start()
    # The site issues the invoice and never shows its result; the browser is killed right then.
    r.site.switches(result_page="never")
    watcher = r.watch_site("invoice_issued", r.client.close_browser)
    r.run()
    watcher.join(timeout=5)
    tasks = [row for row in r.client.do("report")["tasks"] if row.get("task_id") == r.task_id]
    r.check("the task is held after the press", bool(tasks) and tasks[0].get("held"), f"{tasks}")
    r.check("the service still waits for the task", r.service_task().get("status") != "success",
            r.service_task().get("status"))
    r.site.switches(result_page="normal")
    r.client.do("open_browser")
    r.client.do("check_held", timeout=600)
    invoice = r.check_issued_once()
    if invoice:
        r.check_service_complete(invoice)
        r.check_mail(invoice)
        r.check_delivered()


ROADS = {"road": road, "multi_line": multi_line, "service_down": service_down, "mail_refused": mail_refused,
         "mail_down": mail_down, "browser_closed": browser_closed, "session_expired": session_expired,
         "held_then_reconciled": held_then_reconciled}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--driver", required=True, type=pathlib.Path, help="kestrova_road_driver")
    parser.add_argument("--demo-mailbox", required=True, type=pathlib.Path, help="kestrova-demo-mailbox")
    parser.add_argument("--work", required=True, type=pathlib.Path, help="folder for the roads' files")
    parser.add_argument("--pace", type=float, default=0.1, help="the tax site's pace (1: a person's)")
    parser.add_argument("roads", nargs="*", metavar="ROAD", help=f"of {', '.join(ROADS)} (default: all)")
    options = parser.parse_args()
    unknown = [name for name in options.roads if name not in ROADS]
    if unknown:
        parser.error(f"unknown road: {', '.join(unknown)}")
    options.roads = options.roads or list(ROADS)
    options.work = options.work.resolve()

    def setup_mailbox(data_dir, port):
        subprocess.run([str(options.demo_mailbox), "--data-dir", str(data_dir), "--address", MAIL_ADDRESS,
                        "--server", "127.0.0.1", "--port", str(port)], input=MAIL_CODE + "\n", text=True,
                       check=True)
    options.setup_mailbox = setup_mailbox

    failures = 0
    for name in options.roads:
        started = time.monotonic()
        r = Road(name, options)
        try:
            ROADS[name](r)
            r.mark("road")
            r.check_no_secrets()
            r.check_no_english()
        except (ClientError, RuntimeError, OSError) as error:
            r.check("the road ran to its end", False, str(error))
        finally:
            r.stop()
            r.mark("stop")
        steps = ", ".join(f"{command} {seconds:.1f} s" for command, seconds in (r.client.timings if r.client else [])
                          if command not in ("report", "quit"))
        print(f"---- {name}: {time.monotonic() - started:.1f} s: {r.timing()}; client commands: {steps}; "
              f"files in {r.folder}", flush=True)
        failures += r.failures
    print("all checks passed" if failures == 0 else f"{failures} checks failed", flush=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
