"""The real client under the road driver: a merchant's commands in, one JSON answer per command out."""

import json
import os
import pathlib
import signal
import subprocess
import threading
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
CHROMIUM_LAUNCHER = ROOT / "tests/cdp/chromium_launcher.sh"


class ClientError(RuntimeError):
    pass


class Client:
    """kestrova_road_driver on its own data folder. The browser it starts is headless Chromium
    through a launcher that leaves its process id in browser.pid, so a road can close it."""

    def __init__(self, driver, folder, service_url, trust_file, pace):
        self.folder = folder
        self.data_dir = folder / "data"
        self.browser_pid_file = folder / "browser.pid"
        launcher = folder / "browser.sh"
        launcher.write_text(f'#!/bin/sh\necho $$ > "{self.browser_pid_file}"\nexec "{CHROMIUM_LAUNCHER}" "$@"\n')
        launcher.chmod(0o755)
        # A session of its own: the single-instance lock lives there, so a client the developer
        # runs meanwhile (or the demo) neither stops this one nor is stopped by it.
        runtime_dir = folder / "runtime"
        runtime_dir.mkdir(mode=0o700)
        environment = dict(os.environ, XDG_RUNTIME_DIR=str(runtime_dir),
                           CLIENT_API_BASE_URL=service_url, SSL_CERT_FILE=str(trust_file),
                           CHROME_PATH=str(launcher), QT_QPA_PLATFORM="offscreen",
                           KESTROVA_TAXSITE_PACE=str(pace))
        self.stderr_file = folder / "client.stderr"
        self.stdout_file = folder / "client.stdout"
        self.process = subprocess.Popen([str(driver), "--data-dir", str(self.data_dir)], env=environment,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=self.stderr_file.open("w"), text=True, encoding="utf-8")
        self.timings = []  # (command, seconds) of every command so far
        self._answers = []
        self._arrived = threading.Condition()
        threading.Thread(target=self._read_answers, daemon=True).start()

    def _read_answers(self):
        with self.stdout_file.open("w", encoding="utf-8") as copy:
            for line in self.process.stdout:
                copy.write(line)
                copy.flush()
                with self._arrived:
                    self._answers.append(line)
                    self._arrived.notify_all()
        with self._arrived:
            self._answers.append(None)
            self._arrived.notify_all()

    def do(self, *words, timeout=120):
        """Runs one command; its answer, or ClientError when it failed or the client ended."""
        started = time.monotonic()
        try:
            return self._do(words, timeout)
        finally:
            self.timings.append((words[0], time.monotonic() - started))

    def _do(self, words, timeout):
        self.process.stdin.write(" ".join(words) + "\n")
        self.process.stdin.flush()
        deadline = time.monotonic() + timeout
        with self._arrived:
            # A client that ended without a word (a start-up refusal) is noticed within a second.
            while not self._arrived.wait_for(lambda: self._answers, 1):
                if self.process.poll() is not None:
                    raise ClientError(f"the client ended with status {self.process.returncode} "
                                      f"before answering {words[0]}: see {self.stderr_file}")
                if time.monotonic() >= deadline:
                    raise ClientError(f"no answer to {words[0]} in {timeout} s")
            line = self._answers.pop(0)
        if line is None:
            raise ClientError(f"the client ended during {words[0]}: see {self.stderr_file}")
        answer = json.loads(line)
        if not answer.get("ok"):
            raise ClientError(f"{words[0]}: {answer.get('error')}")
        return answer

    def close_browser(self, how=signal.SIGKILL):
        """Ends the browser as a merchant closing its window would (or, at the end, politely)."""
        try:
            os.kill(int(self.browser_pid_file.read_text().strip()), how)
        except (OSError, ValueError):
            pass  # never started, or already gone

    def stop(self):
        """Ends the client, then the browser it left open (as the product does, for the merchant)."""
        self._quit()
        self.close_browser(signal.SIGTERM)
        # The next road's browser takes the same debugging port: this one must be gone first.
        deadline = time.monotonic() + 15
        while self._browser_alive() and time.monotonic() < deadline:
            time.sleep(0.1)
        self.close_browser(signal.SIGKILL)

    def _browser_alive(self):
        try:
            os.kill(int(self.browser_pid_file.read_text().strip()), 0)
            return True
        except (OSError, ValueError):
            return False

    def _quit(self):
        if self.process.poll() is None:
            try:
                self.do("quit", timeout=30)
                self.process.wait(timeout=30)
            except (ClientError, OSError, subprocess.TimeoutExpired):
                self.process.kill()
                self.process.wait()

    def log_texts(self):
        """Every log the client wrote: its log folder, standard error and its answers."""
        paths = [self.stderr_file, self.stdout_file, *sorted((self.data_dir / "logs").glob("*.log"))]
        return {path: path.read_text(encoding="utf-8", errors="replace") for path in paths if path.exists()}
