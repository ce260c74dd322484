"""The demo mail server: a verified TLS login, mails kept as files, the one login when named.

Run: /usr/bin/python3 -m unittest -v test_mail_server (aiosmtpd is Debian's)."""

import email
import json
import os
import smtplib
import ssl
import subprocess
import sys
import tempfile
import unittest
from email.message import EmailMessage

HERE = os.path.dirname(os.path.abspath(__file__))


class MailServer:
    def __init__(self, folder, *args):
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "server.py"), "--maildir", os.path.join(folder, "mail"),
             "--tls-dir", os.path.join(folder, "tls"), *args],
            stdout=subprocess.PIPE, text=True)
        self.address = json.loads(self.process.stdout.readline())

    def close(self):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()

    def send(self, login, password, pdf=b"%PDF-1.4 demo\n"):
        context = ssl.create_default_context(cafile=self.address["ca_file"])  # verifies 127.0.0.1
        message = EmailMessage()
        message["From"], message["To"], message["Subject"] = login, "buyer@example.com", "发票请查收"
        message.set_content("请查收附件中的发票文件。")
        message.add_attachment(pdf, maintype="application", subtype="pdf", filename="发票.pdf")
        with smtplib.SMTP_SSL(self.address["host"], self.address["port"], context=context, timeout=30) as smtp:
            smtp.login(login, password)
            smtp.send_message(message)
        return json.loads(self.process.stdout.readline())


class MailServerTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.folder = folder.name

    def start(self, *args):
        server = MailServer(self.folder, *args)
        self.addCleanup(server.close)
        return server

    def test_every_mail_is_kept_whole_in_the_folder(self):
        server = self.start()
        self.assertTrue(server.address["tls"])
        pdf = bytes(range(256)) * 40
        kept = server.send("merchant@example.com", "any-code", pdf)
        self.assertEqual(kept["event"], "message")
        self.assertEqual((kept["from"], kept["to"]), ("merchant@example.com", ["buyer@example.com"]))
        self.assertEqual(os.path.dirname(kept["file"]), server.address["maildir"])
        with open(kept["file"], "rb") as handle:
            message = email.message_from_binary_file(handle)
        attachments = [part for part in message.walk() if part.get_filename()]
        self.assertEqual([part.get_payload(decode=True) for part in attachments], [pdf])
        self.assertEqual(len(os.listdir(server.address["maildir"])), 1)

    def test_a_named_login_is_the_only_one_taken(self):
        server = self.start("--login", "merchant@example.com", "--password", "right-code")
        with self.assertRaises(smtplib.SMTPAuthenticationError):
            server.send("merchant@example.com", "wrong-code")
        self.assertEqual(os.listdir(server.address["maildir"]), [])
        self.assertEqual(server.send("merchant@example.com", "right-code")["event"], "message")

    def test_the_authority_is_made_once_and_kept(self):
        first = self.start()
        with open(first.address["ca_file"], "rb") as handle:
            authority = handle.read()
        first.close()
        second = self.start()
        with open(second.address["ca_file"], "rb") as handle:
            self.assertEqual(handle.read(), authority)
        second.send("merchant@example.com", "code")


if __name__ == "__main__":
    unittest.main()
