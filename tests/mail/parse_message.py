"""Parses a delivered message with Python's email package and prints what a mail program sees.

Usage: parse_message.py FILE. Prints one JSON object.
"""
import base64
import email
import email.policy
import json
import sys


def part_record(part):
    record = {
        "content_type": part.get_content_type(),
        "charset": part.get_content_charset(),
        "disposition": part.get_content_disposition(),
        "filename": part.get_filename(),
        "defects": [type(d).__name__ for d in part.defects],
    }
    payload = part.get_payload(decode=True)
    if part.get_content_maintype() == "text":
        record["text"] = part.get_content()
    elif payload is not None:
        record["payload_base64"] = base64.b64encode(payload).decode()
    return record


def main():
    raw = open(sys.argv[1], "rb").read()
    message = email.message_from_bytes(raw, policy=email.policy.default)
    parts = [message] if not message.is_multipart() else list(message.iter_parts())
    print(json.dumps({
        "header_names": [name for name, _ in message.items()],
        "from": str(message["From"]),
        "to": str(message["To"]),
        "subject": str(message["Subject"]),
        "date": str(message["Date"]),
        "message_id": str(message["Message-ID"]),
        "content_type": message.get_content_type(),
        "defects": [type(d).__name__ for d in message.defects],
        "parts": [part_record(p) for p in parts],
    }, ensure_ascii=False))


if __name__ == "__main__":
    main()
