"""Headless Chromium driven over the DevTools protocol, for the sandbox page tests.

One browser per test class; each test opens its own tab (a flattened target session).
Clicks, hovers and keys go through Input.dispatch* so the pages see trusted events; page
scripts that imitate the client's synthetic clicks are in `SCRIPTS`.
"""

import itertools
import json
import os
import queue
import shutil
import subprocess
import tempfile
import threading
import time

from websocket_client import WebSocket, WebSocketClosed

CHROMIUM = os.environ.get("TAXSITE_TEST_CHROMIUM", "/usr/bin/chromium")


class CdpError(Exception):
    pass


class Browser:
    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix="taxsite-chromium-")
        self.process = subprocess.Popen(
            [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--no-first-run", "--no-default-browser-check",
             "--window-size=1366,900", f"--user-data-dir={self.profile}", "--remote-debugging-port=0",
             "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + 30
        lines = []
        while time.monotonic() < deadline:
            if os.path.exists(port_file):
                with open(port_file, encoding="utf-8") as handle:
                    lines = handle.read().split()
                if len(lines) >= 2:
                    break
            if self.process.poll() is not None:
                raise CdpError("chromium exited during start-up")
            time.sleep(0.05)
        else:
            self.close()
            raise CdpError("chromium wrote no DevToolsActivePort within 30 s")
        self.ws = WebSocket(f"ws://127.0.0.1:{lines[0]}{lines[1]}")
        self._ids = itertools.count(1)
        self._pending = {}
        self._events = {}
        self._lock = threading.Lock()
        self._reader = threading.Thread(target=self._read_loop, daemon=True)
        self._reader.start()

    def _read_loop(self):
        try:
            while True:
                message = json.loads(self.ws.receive_text(None))
                if "id" in message:
                    with self._lock:
                        slot = self._pending.pop(message["id"], None)
                    if slot:
                        slot.put(message)
                else:
                    session = message.get("sessionId", "")
                    with self._lock:
                        sink = self._events.get(session)
                    if sink is not None:
                        sink.put(message)
        except (WebSocketClosed, OSError, ValueError):
            with self._lock:
                for slot in self._pending.values():
                    slot.put({"error": {"message": "target closed"}})
                self._pending.clear()

    def call(self, method, params=None, session=None, timeout=15.0):
        command_id = next(self._ids)
        slot = queue.Queue()
        with self._lock:
            self._pending[command_id] = slot
        message = {"id": command_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        self.ws.send_text(json.dumps(message))
        try:
            answer = slot.get(timeout=timeout)
        except queue.Empty:
            raise CdpError(f"{method}: no answer within {timeout} s") from None
        if "error" in answer:
            raise CdpError(f"Protocol error ({method}): {answer['error'].get('message')}")
        return answer.get("result", {})

    def subscribe(self, session):
        sink = queue.Queue()
        with self._lock:
            self._events[session] = sink
        return sink

    def new_page(self, download_dir=None):
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        page = Page(self, target, session)
        if download_dir:
            self.call("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": download_dir,
                                                      "eventsEnabled": True})
        return page

    def close(self):
        try:
            if hasattr(self, "ws"):
                self.call("Browser.close", timeout=5)
        except (CdpError, OSError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        if hasattr(self, "ws"):
            self.ws.close()
        shutil.rmtree(self.profile, ignore_errors=True)


class Page:
    def __init__(self, browser, target, session):
        self.browser, self.target, self.session = browser, target, session
        self.events = browser.subscribe(session)
        self.errors = []
        self.contexts = {}
        self.call("Page.addScriptToEvaluateOnNewDocument", {"source": SCRIPTS})
        for domain in ("Page", "Runtime", "Log"):
            self.call(f"{domain}.enable")

    def call(self, method, params=None, timeout=15.0):
        return self.browser.call(method, params, self.session, timeout)

    def drain(self):
        """Reads pending events: script errors and frame execution contexts."""
        while True:
            try:
                event = self.events.get_nowait()
            except queue.Empty:
                return
            method, params = event.get("method"), event.get("params", {})
            if method == "Runtime.exceptionThrown":
                details = params["exceptionDetails"]
                self.errors.append(details.get("exception", {}).get("description") or details.get("text"))
            elif method == "Log.entryAdded" and params["entry"]["level"] == "error" \
                    and params["entry"].get("source") == "javascript":
                self.errors.append(params["entry"]["text"])
            elif method == "Runtime.executionContextCreated":
                context = params["context"]
                frame = context.get("auxData", {}).get("frameId")
                if frame and context.get("auxData", {}).get("isDefault"):
                    self.contexts[frame] = context["id"]

    def close(self):
        self.browser.call("Target.closeTarget", {"targetId": self.target})

    # --- scripts ----------------------------------------------------------------------------

    def evaluate(self, expression, context=None):
        params = {"expression": expression, "returnByValue": True, "awaitPromise": True}
        if context:
            params["contextId"] = context
        result = self.call("Runtime.evaluate", params)
        if "exceptionDetails" in result:
            raise CdpError(result["exceptionDetails"].get("exception", {}).get("description")
                           or result["exceptionDetails"].get("text"))
        return result["result"].get("value")

    def wait(self, expression, timeout=10.0, context=None, what=None):
        """Polls a page expression until it is truthy; answers its value."""
        deadline = time.monotonic() + timeout
        last, error = None, None
        probe = f"(() => {{ const v = ({expression}); return v instanceof Node ? true : v; }})()"
        while time.monotonic() < deadline:
            try:
                last = self.evaluate(probe, context)
                error = None
            except CdpError as exc:
                last, error = None, exc  # the document may be being replaced; look again
            if last:
                return last
            time.sleep(0.05)
        self.drain()
        raise AssertionError(f"timed out after {timeout} s waiting for {what or expression}; "
                             f"last evaluation error: {error}; script errors: {self.errors}")

    def navigate(self, url):
        self.call("Page.navigate", {"url": url})

    def frame_context(self, url_part, timeout=10.0):
        """The main-world execution context of the first child frame whose address has url_part."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.drain()
            tree = self.call("Page.getFrameTree")["frameTree"]
            for child in tree.get("childFrames", []):
                frame = child["frame"]
                if url_part in frame.get("url", "") and frame["id"] in self.contexts:
                    return self.contexts[frame["id"]]
            time.sleep(0.05)
        raise AssertionError(f"no frame with {url_part} in its address")

    # --- trusted input ------------------------------------------------------------------------

    def centre(self, finder, context=None):
        """Centre of the element returned by the JS expression `finder` (after scrolling it in)."""
        box = self.wait(f"""(() => {{ const el = {finder}; if (!el) return null;
            el.scrollIntoView({{block: "nearest"}}); const r = el.getBoundingClientRect();
            return r.width > 0 && r.height > 0 ? [r.left + r.width / 2, r.top + r.height / 2] : null; }})()""",
                        context=context, what=finder)
        return box

    def mouse_click(self, x, y):
        for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": "left",
                                                   "buttons": 1 if kind == "mousePressed" else 0,
                                                   "clickCount": 1})

    def click(self, finder):
        x, y = self.centre(finder)
        self.mouse_click(x, y)

    def hover(self, finder):
        x, y = self.centre(finder)
        self.call("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y})

    def type_text(self, text):
        self.call("Input.insertText", {"text": text})

    def press_tab(self):
        for kind in ("rawKeyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", {"type": kind, "key": "Tab", "code": "Tab",
                                                 "windowsVirtualKeyCode": 9, "nativeVirtualKeyCode": 9})


# Page-script helpers shaped like the client's own page scripts.
SCRIPTS = r"""
window.__t = {
  visible(el) {
    if (!el) return false;
    const s = getComputedStyle(el), r = el.getBoundingClientRect();
    return s.display !== "none" && s.visibility !== "hidden" && s.opacity !== "0" &&
      r.width > 0 && r.height > 0 && r.bottom > 0 && r.right > 0;
  },
  onScreen(el) {
    return this.visible(el) && el.getBoundingClientRect().top < (window.innerHeight || 9999);
  },
  norm(el) { return (el.textContent || "").replace(/\s+/g, " ").trim(); },
  byText(text, root) {
    return [...(root || document).querySelectorAll("*")].find((el) =>
      [...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim() === text) && this.visible(el));
  },
  fire(el, sequence, opts) {
    const r = el.getBoundingClientRect();
    const x = opts && opts.x !== undefined ? opts.x : r.left + r.width / 2, y = r.top + r.height / 2;
    const base = { bubbles: true, cancelable: true, view: window, clientX: x, clientY: y, button: 0, buttons: 1 };
    if (typeof el.focus === "function") el.focus();
    for (const name of sequence) {
      if (name === "own") { el.click(); continue; }
      const Kind = name.startsWith("pointer") ? PointerEvent : MouseEvent;
      el.dispatchEvent(new Kind(name, Object.assign({ pointerId: 1, pointerType: "mouse", isPrimary: true }, base)));
    }
  },
  fullClick(el) {
    this.fire(el, ["pointerover", "pointerenter", "pointerdown", "mouseover", "mouseenter", "mousedown",
      "own", "pointerup", "mouseup", "click"]);
  },
  shortClick(el, opts) { this.fire(el, ["pointerdown", "mousedown", "own", "pointerup", "mouseup", "click"], opts); },
  eventOnlyClick(el) { this.fire(el, ["pointerdown", "mousedown", "pointerup", "mouseup", "click"]); },
  optionClick(el) {
    const r = el.getBoundingClientRect(), x = r.left + r.width / 2, y = r.top + r.height / 2;
    const hit = document.elementFromPoint(x, y);
    if (!hit || !(hit === el || el.contains(hit))) return false;
    el.scrollIntoView({ block: "nearest" });
    const base = { bubbles: true, cancelable: true, composed: true, view: window, clientX: x, clientY: y };
    for (const name of ["pointerdown", "mousedown", "mouseup", "pointerup", "click"]) {
      const Kind = name.startsWith("pointer") ? PointerEvent : MouseEvent;
      el.dispatchEvent(new Kind(name, base));
    }
    el.click();
    return true;
  },
};
true
"""
