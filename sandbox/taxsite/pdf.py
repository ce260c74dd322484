"""A small, valid one-page PDF of an issued invoice, built by hand.

Chinese text uses the predefined Adobe-GB1 font STSong-Light (no embedding), so any
viewer with CJK support shows it; the invoice number and amounts are also written in
Helvetica so that tests can find them as plain ASCII in the uncompressed content.
"""


def _utf16_hex(text):
    return "<" + text.encode("utf-16-be").hex().upper() + ">"


def _ascii_literal(text):
    safe = "".join(ch for ch in text if 32 <= ord(ch) < 127)
    return "(" + safe.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ")"


def _content(invoice):
    lines = []
    y = 800

    def cjk(text, size=11):
        nonlocal y
        lines.append(f"BT /F1 {size} Tf 50 {y} Td {_utf16_hex(text)} Tj ET")
        y -= size + 9

    def ascii(text, size=10):
        nonlocal y
        lines.append(f"BT /F2 {size} Tf 50 {y} Td {_ascii_literal(text)} Tj ET")
        y -= size + 9

    cjk("电子发票（普通发票）", 18)
    cjk("数电发票号码：" + invoice["invoice_number"])
    ascii("Invoice number: " + invoice["invoice_number"])
    cjk("开票日期：" + invoice["issued_at"][:10])
    cjk("购方名称：" + invoice["buyer_name"])
    cjk("购方纳税人识别号：" + (invoice["buyer_tax_id"] or "—"))
    cjk("销方名称：" + invoice["seller"]["name"])
    cjk("销方纳税人识别号：" + invoice["seller"]["tax_id"])
    cjk("销方开户银行：" + (invoice["seller_bank_name"] or "—"))
    cjk("销方银行账号：" + (invoice["seller_bank_account"] or "—"))
    for line in invoice["lines"]:
        cjk(f"{line['project_name']}  {line['spec']}  {line['unit']}  数量 {line['quantity']}  "
            f"金额 {line['amount']}  税率 {line['tax_rate_text']}  税额 {line['tax_amount']}")
    cjk("价税合计（小写）：¥" + invoice["total_amount"])
    if invoice.get("note"):
        cjk("备注：" + " ".join(invoice["note"].split()))
    ascii("Total: " + invoice["total_amount"] + "  Tax: " + invoice["total_tax"])
    return "\n".join(lines).encode("ascii")


def invoice_pdf(invoice):
    """Bytes of a PDF showing the invoice record's number, parties, lines and totals."""
    content = _content(invoice)
    title = _utf16_hex("\ufeff" + "电子发票 " + invoice["invoice_number"])
    subject = _utf16_hex("\ufeff" + invoice["buyer_name"])
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
        b"/Resources << /Font << /F1 5 0 R /F2 7 0 R >> >> /Contents 4 0 R >>",
        b"<< /Length " + str(len(content)).encode() + b" >>\nstream\n" + content + b"\nendstream",
        b"<< /Type /Font /Subtype /Type0 /BaseFont /STSong-Light /Encoding /UniGB-UCS2-H "
        b"/DescendantFonts [6 0 R] >>",
        b"<< /Type /Font /Subtype /CIDFontType0 /BaseFont /STSong-Light "
        b"/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> "
        b"/FontDescriptor 8 0 R >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        b"<< /Type /FontDescriptor /FontName /STSong-Light /Flags 6 /FontBBox [-25 -254 1000 880] "
        b"/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 880 /StemV 93 >>",
        ("<< /Title " + title + " /Subject " + subject + " /Producer (taxsite sandbox) >>").encode(),
    ]
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += f"{number} 0 obj\n".encode() + body + b"\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    for offset in offsets:
        out += f"{offset:010d} 00000 n \n".encode()
    out += (f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R /Info {len(objects)} 0 R >>\n"
            f"startxref\n{xref}\n%%EOF\n").encode()
    return bytes(out)
