"""The object-storage form upload: checks token, key, size and SHA-256 against the authorisation."""

import base64
import hashlib

import multipart
from route_table import ApiError, route


@route("POST", "/qiniu/upload/", auth=False)
def upload(state, request, account):
    try:
        boundary = multipart.boundary_of(request.headers.get("Content-Type"))
        parts = multipart.parse(request.raw_body, boundary)
    except (multipart.MultipartError, UnicodeDecodeError) as error:
        raise ApiError(400, str(error), error=str(error))
    if [part["name"] for part in parts] != ["token", "key", "file"]:
        raise ApiError(400, "parts must be token, key, file", error="bad form fields")
    token = parts[0]["data"].decode("utf-8")
    key = parts[1]["data"].decode("utf-8")
    file_part = parts[2]
    with state.lock:
        authorised = state.data["objects"].get("_authorised", {}).get(key)
        if authorised is None or authorised["token"] != token:
            raise ApiError(401, "bad token", error="bad token")
        data = file_part["data"]
        if len(data) != authorised["file_size"]:
            raise ApiError(400, "file size mismatch", error="file size mismatch")
        digest = hashlib.sha256(data).hexdigest()
        if digest != authorised["sha256"]:
            raise ApiError(400, "sha256 mismatch", error="sha256 mismatch")
        state.data["objects"].setdefault("stored", {})[key] = {
            "file_name": file_part["filename"], "content_type": file_part["content_type"],
            "size": len(data), "sha256": digest, "data_base64": base64.b64encode(data).decode("ascii"),
        }
    return {"key": key, "hash": digest}
