"""A strict parser of multipart/form-data bodies, written from RFC 7578 (not from any client)."""

import re


class MultipartError(ValueError):
    pass


def boundary_of(content_type):
    match = re.fullmatch(r'multipart/form-data;\s*boundary=("?)([^";]+)\1', content_type or "")
    if not match:
        raise MultipartError("not a multipart/form-data content type: %r" % content_type)
    return match.group(2)


def parse(body, boundary):
    """The parts in order: dicts with name, filename (or None), content_type (or None), data.

    Every line must end in CR LF and the body must end with the closing delimiter and CR LF.
    """
    delimiter = b"--" + boundary.encode("ascii")
    if not body.startswith(delimiter + b"\r\n"):
        raise MultipartError("body does not start with the boundary line")
    closing = b"\r\n" + delimiter + b"--\r\n"
    if not body.endswith(closing):
        raise MultipartError("body does not end with the closing boundary line and CR LF")
    inner = body[len(delimiter) + 2:len(body) - len(closing)]
    parts = []
    for chunk in inner.split(b"\r\n" + delimiter + b"\r\n"):
        head, separator, data = chunk.partition(b"\r\n\r\n")
        if not separator:
            raise MultipartError("part without an empty line after its headers")
        headers = {}
        for line in head.decode("utf-8").split("\r\n"):
            name, colon, value = line.partition(":")
            if not colon:
                raise MultipartError("bad header line %r" % line)
            headers[name.strip().lower()] = value.strip()
        disposition = headers.get("content-disposition", "")
        match = re.fullmatch(r'form-data; name="([^"]*)"(?:; filename="([^"]*)")?', disposition)
        if not match:
            raise MultipartError("bad Content-Disposition %r" % disposition)
        parts.append({"name": match.group(1), "filename": match.group(2),
                      "content_type": headers.get("content-type"), "data": data})
    return parts
