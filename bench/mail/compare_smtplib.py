"""Side by side: 50 invoice mails with a 300 KB PDF through our sender and through Python's
smtplib, both to the same local aiosmtpd server over implicit TLS and over STARTTLS.

Usage: /usr/bin/python3 bench/mail/compare_smtplib.py BUILD_DIR
(BUILD_DIR configured with -DKESTROVA_BUILD_BENCH=ON, kestrova_mail_bench built).
"""
import json
import os
import pathlib
import smtplib
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
from email.message import EmailMessage

ROOT = pathlib.Path(__file__).resolve().parents[2]
SERVER = ROOT / "tests" / "mail" / "smtp_test_server.py"
MAILS = 50
ROUNDS = 3
SENDER = "merchant@example.com"
CODE = "bench-code"
RECIPIENT = "buyer@example.net"
SUBJECT = "发票请查收-咨询服务、维护费-发票金额(88.5元)"


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, capture_output=True)


def make_pki(directory):
    ca_key, ca = directory / "ca.key", directory / "ca.pem"
    key, csr, cert, ext = (directory / n for n in ("server.key", "server.csr", "server.pem", "ext"))
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
            "-keyout", ca_key, "-out", ca, "-days", "2", "-subj", "/CN=Bench CA",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign")
    ext.write_text("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n")
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
            "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1")
    openssl("x509", "-req", "-in", csr, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial",
            "-out", cert, "-days", "2", "-extfile", ext)
    return ca, cert, key


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_server(mode, cert, key, out):
    port = free_port()
    process = subprocess.Popen(
        [sys.executable, SERVER, "--port", str(port), "--mode", mode, "--cert", cert, "--key", key,
         "--login", SENDER, "--password", CODE, "--out", out],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    if process.stdout.readline().strip() != "READY":
        raise RuntimeError("server did not start")
    # Keep reading its events so that the pipe never fills.
    threading.Thread(target=lambda: [None for _ in process.stdout], daemon=True).start()
    return process, port


def smtplib_round(mode, port, ca, pdf):
    context = ssl.create_default_context(cafile=str(ca))
    data = pdf.read_bytes()
    started = time.perf_counter()
    for _ in range(MAILS):
        message = EmailMessage()
        message["From"], message["To"], message["Subject"] = SENDER, RECIPIENT, SUBJECT
        message.set_content(SUBJECT)
        message.add_attachment(data, maintype="application", subtype="pdf", filename=pdf.name)
        if mode == "tls":
            client = smtplib.SMTP_SSL("127.0.0.1", port, context=context, timeout=60)
        else:
            client = smtplib.SMTP("127.0.0.1", port, timeout=60)
            client.starttls(context=context)
        client.login(SENDER, CODE)
        client.send_message(message)
        client.quit()
    return time.perf_counter() - started


def ours_rounds(build_dir, mode, port, ca, pdf, out):
    env = dict(os.environ, KESTROVA_BENCH_SMTP_PORT=str(port), KESTROVA_BENCH_SMTP_MODE=mode,
               KESTROVA_BENCH_PDF=str(pdf), SSL_CERT_FILE=str(ca))
    report = out / "benchmark.json"
    subprocess.run(
        [build_dir / "bench" / "mail" / "kestrova_mail_bench", f"--benchmark_out={report}",
         "--benchmark_out_format=json", f"--benchmark_repetitions={ROUNDS}"],
        env=env, check=True, capture_output=True)
    runs = [r for r in json.loads(report.read_text())["benchmarks"] if r["run_type"] == "iteration"]
    for run in runs:
        if run.get("error_occurred"):
            raise RuntimeError(run.get("error_message"))
    return min(run["real_time"] for run in runs) / 1000.0  # milliseconds per batch to seconds


def main():
    build_dir = pathlib.Path(sys.argv[1]).resolve()
    with tempfile.TemporaryDirectory() as temp:
        temp = pathlib.Path(temp)
        ca, cert, key = make_pki(temp)
        pdf = temp / "发票_24312000000012345678_咨询服务有限公司.pdf"
        pdf.write_bytes(b"%PDF-1.7\n" + os.urandom(300 * 1024))
        print(f"{MAILS} invoice mails, {pdf.stat().st_size // 1024} KB PDF, one connection each; "
              f"best of {ROUNDS} batches, seconds")
        print(f"{'mode':<10}{'ours':>10}{'smtplib':>10}{'ratio':>8}")
        for mode in ("tls", "starttls"):
            out = temp / mode
            out.mkdir()
            process, port = start_server(mode, cert, key, out)
            try:
                ours = ours_rounds(build_dir, mode, port, ca, pdf, temp)
                theirs = min(smtplib_round(mode, port, ca, pdf) for _ in range(ROUNDS))
            finally:
                process.kill()
            print(f"{mode:<10}{ours:>10.3f}{theirs:>10.3f}{ours / theirs:>8.2f}")


if __name__ == "__main__":
    main()
