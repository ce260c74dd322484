#!/usr/bin/env python3
"""Local mail server for the demo: takes every mail the client sends and keeps it as a file.

    /usr/bin/python3 sandbox/mail/server.py --maildir build/demo/mail [--port 2465] [--tls-dir DIR]
                                            [--login ADDRESS --password CODE]

aiosmtpd (Debian's python3-aiosmtpd, hence /usr/bin/python3) on 127.0.0.1. Each received mail is
written to the mail folder as "<time>-<number>.eml", ready for any mail program. With --tls-dir the
server speaks implicit TLS (as on port 465) with a certificate of its own test authority, made
with openssl on the first start and kept in that folder (ca.pem is what the client must trust).
Logins are required; any address and code are taken unless --login and --password name the only
pair accepted. The first line on standard output is JSON with the address, e.g.
    {"host": "127.0.0.1", "port": 40125, "tls": true, "maildir": "...", "ca_file": ".../ca.pem"}
and every mail kept is announced by one more JSON line {"event": "message", "file", "from", "to"}.
"""

import argparse
import datetime
import json
import logging
import pathlib
import socket
import ssl
import subprocess
import sys
import threading
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult


def say(value):
    print(json.dumps(value, ensure_ascii=False), flush=True)


def free_port():
    # aiosmtpd cannot listen on port 0 itself: ask the system for a free port first.
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, capture_output=True)


def ensure_certificates(folder):
    """The authority and the server certificate for 127.0.0.1 and localhost, made once."""
    folder.mkdir(parents=True, exist_ok=True)
    ca, ca_key = folder / "ca.pem", folder / "ca.key"
    cert, key = folder / "server.pem", folder / "server.key"
    if not ca.exists() or not ca_key.exists():
        openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "3650", "-keyout", str(ca_key),
                "-out", str(ca), "-subj", "/CN=Kestrova demo mail CA")
    if not cert.exists() or not key.exists():
        request = folder / "server.csr"
        extensions = folder / "server.ext"
        extensions.write_text("subjectAltName=DNS:localhost,IP:127.0.0.1\n", encoding="ascii")
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", str(key), "-out", str(request),
                "-subj", "/CN=localhost")
        openssl("x509", "-req", "-in", str(request), "-CA", str(ca), "-CAkey", str(ca_key),
                "-CAcreateserial", "-days", "3650", "-out", str(cert), "-extfile", str(extensions))
    return ca, cert, key


class KeepingHandler:
    def __init__(self, maildir):
        self.maildir = maildir
        self.count = 0
        self.lock = threading.Lock()

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.count += 1
            stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S")
            path = self.maildir / ("%s-%04d.eml" % (stamp, self.count))
        temporary = path.with_suffix(".tmp")
        temporary.write_bytes(envelope.original_content)
        temporary.replace(path)  # a reader never sees half a mail
        say({"event": "message", "file": str(path), "from": envelope.mail_from, "to": envelope.rcpt_tos})
        return "250 2.0.0 OK: kept"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--maildir", required=True, help="folder the received mails are written to")
    parser.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (default: a free one)")
    parser.add_argument("--tls-dir", help="folder of the TLS authority and certificate (implicit TLS)")
    parser.add_argument("--login", help="the only login accepted (with --password)")
    parser.add_argument("--password", help="the only authorisation code accepted (with --login)")
    args = parser.parse_args()
    if bool(args.login) != bool(args.password):
        parser.error("--login and --password go together")

    maildir = pathlib.Path(args.maildir).resolve()
    maildir.mkdir(parents=True, exist_ok=True)

    def authenticator(server, session, envelope, mechanism, auth_data):
        if args.login is None:
            return AuthResult(success=True)
        ok = auth_data.login.decode() == args.login and auth_data.password.decode() == args.password
        # A refusal needs handled=False, or aiosmtpd sends no reply at all.
        return AuthResult(success=ok, handled=False)

    # Implicit TLS wraps the whole connection, which aiosmtpd does not count as TLS for AUTH: it
    # would warn about a plain-text login that never happens.
    warnings.filterwarnings("ignore", message="Requiring AUTH while not requiring TLS")
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    options = {"authenticator": authenticator, "auth_required": True, "auth_require_tls": False}
    ca_file = None
    if args.tls_dir:
        ca_file, cert, key = ensure_certificates(pathlib.Path(args.tls_dir).resolve())
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(str(cert), str(key))
        options["ssl_context"] = context
    port = args.port or free_port()
    controller = Controller(KeepingHandler(maildir), hostname="127.0.0.1", port=port, **options)
    controller.start()
    say({"host": "127.0.0.1", "port": port, "tls": ca_file is not None, "maildir": str(maildir),
         "ca_file": str(ca_file) if ca_file else ""})
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        pass
    finally:
        controller.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
