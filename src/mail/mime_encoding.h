#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/clock.h"

// The encodings of an Internet message: every line they produce ends with CRLF and, with its
// line end left out, is at most MAX_LINE_LENGTH characters long.
namespace kestrova::mail {

inline constexpr std::size_t MAX_LINE_LENGTH = 76;

// A control character (CR, LF, NUL, ...) in a value that goes into a header line or an SMTP
// command would end that line early and let the rest act as a header or command of its own.
bool contains_control_character(std::string_view text);

// Standard Base64 of the bytes, without line breaks.
std::string base64_encode(std::string_view bytes);

// Base64 of the bytes in lines of MAX_LINE_LENGTH characters, each ending with CRLF.
std::string base64_body(std::string_view bytes);

// One header field "Name: value" with its CRLF. Printable ASCII that fits on one line is kept as
// it is; any other value (non-ASCII, control characters, too long) becomes RFC 2047 encoded words
// of UTF-8 folded onto continuation lines, never splitting a character.
std::string encoded_header(std::string_view name, std::string_view utf8_value);

// The Content-Disposition field of an attachment with its file name: a quoted string for short
// printable ASCII, otherwise the RFC 2231 form filename*=utf-8''..., continued over numbered
// parameters when it does not fit on one line.
std::string attachment_disposition(std::string_view utf8_file_name);

// The time as an RFC 5322 date in UTC ("Sun, 20 Dec 2026 20:50:22 +0000").
std::string rfc5322_date(core::TimePoint time);

}  // namespace kestrova::mail
