"""A real SMTP server for the mail tests (aiosmtpd, run with Debian's /usr/bin/python3).

Modes: "tls" (implicit TLS), "starttls" (STARTTLS required before AUTH), "plain" (no STARTTLS on
offer). AUTH is always required. Events go to stdout, one per line, for the test to read:
READY, EHLO, AUTH ok|fail, REJECT, MESSAGE <file> <mail from> <rcpt to>.
With --echo-password a refused login is answered with the password it was given. With
--no-auth-offer the server offers no AUTH and takes mail without a login.
"""
import argparse
import pathlib
import ssl
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult


def event(text):
    print(text, flush=True)


class Handler:
    def __init__(self, out_dir, fail_first, offer_auth):
        self.out_dir = pathlib.Path(out_dir)
        self.fail_first = fail_first
        self.offer_auth = offer_auth
        self.count = 0

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        # With this hook in place aiosmtpd leaves recording the greeting to the handler.
        session.host_name = hostname
        event("EHLO")
        if not self.offer_auth:
            responses = [line for line in responses if not line[4:].upper().startswith("AUTH")]
        return responses

    async def handle_DATA(self, server, session, envelope):
        if self.fail_first > 0:
            self.fail_first -= 1
            event("REJECT")
            return "451 4.3.0 Temporary local problem, try again"
        self.count += 1
        path = self.out_dir / f"message-{self.count}.eml"
        path.write_bytes(envelope.original_content)
        event(f"MESSAGE {path} {envelope.mail_from} {','.join(envelope.rcpt_tos)}")
        return "250 2.0.0 OK"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--mode", choices=["tls", "starttls", "plain"], required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--login", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--fail-first", type=int, default=0)
    # A careless server that quotes the refused password back in its reply.
    parser.add_argument("--echo-password", action="store_true")
    # An open server that offers no login at all.
    parser.add_argument("--no-auth-offer", action="store_true")
    args = parser.parse_args()

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (auth_data.login.decode() == args.login
              and auth_data.password.decode() == args.password)
        event("AUTH ok" if ok else "AUTH fail")
        if not ok and args.echo_password:
            reply = "535 5.7.8 wrong password " + auth_data.password.decode()
            return AuthResult(success=False, handled=False, message=reply)
        return AuthResult(success=ok, handled=False)

    options = dict(authenticator=authenticator, auth_required=not args.no_auth_offer)
    context = None
    if args.mode != "plain":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)
    if args.mode == "tls":
        options.update(ssl_context=context, auth_require_tls=False)
    elif args.mode == "starttls":
        options.update(tls_context=context, require_starttls=True)
    else:
        options.update(auth_require_tls=False)

    handler = Handler(args.out, args.fail_first, offer_auth=not args.no_auth_offer)
    controller = Controller(handler, hostname="127.0.0.1",
                            port=args.port, **options)
    controller.start()
    event("READY")
    threading.Event().wait()


if __name__ == "__main__":
    main()
