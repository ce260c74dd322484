#include "mail/mime_message.h"

#include "mail/mime_encoding.h"

namespace kestrova::mail {
namespace {

constexpr std::string_view CRLF = "\r\n";
constexpr std::string_view TEXT_PART_HEADERS =
    "Content-Type: text/plain; charset=\"utf-8\"\r\n"
    "Content-Transfer-Encoding: base64\r\n";

// A structured field whose value cannot be encoded; a long value moves to a continuation line.
std::string unfoldable_field(std::string_view name, std::string_view value) {
    const std::string text(value);
    if (name.size() + 2 + value.size() <= MAX_LINE_LENGTH) {
        return std::string(name) + ": " + text + std::string(CRLF);
    }
    return std::string(name) + ":" + std::string(CRLF) + " " + text + std::string(CRLF);
}

std::string common_headers(const MessageHeaders& headers) {
    std::string out;
    out += unfoldable_field("From", headers.from);
    out += unfoldable_field("To", headers.to);
    out += encoded_header("Subject", headers.subject);
    out += "Date: " + rfc5322_date(headers.date) + std::string(CRLF);
    out += unfoldable_field("Message-ID", "<" + headers.message_id + ">");
    out += "MIME-Version: 1.0\r\n";
    return out;
}

}  // namespace

std::string compose_attachment_message(const MessageHeaders& headers, const std::string& body,
                                       const PdfAttachment& attachment,
                                       const std::string& boundary) {
    const std::string delimiter = "--" + boundary + std::string(CRLF);
    std::string out = common_headers(headers);
    out.reserve(out.size() + attachment.bytes.size() / 3 * 4 * 79 / 76 + body.size() * 2 + 1024);
    out += "Content-Type: multipart/mixed;\r\n boundary=\"" + boundary + "\"\r\n";
    out += CRLF;
    out += delimiter;
    out += TEXT_PART_HEADERS;
    out += CRLF;
    out += base64_body(body);
    out += delimiter;
    out += "Content-Type: application/pdf\r\n";
    out += attachment_disposition(attachment.file_name);
    out += "Content-Transfer-Encoding: base64\r\n";
    out += CRLF;
    out += base64_body(attachment.bytes);
    out += "--" + boundary + "--" + std::string(CRLF);
    return out;
}

std::string compose_text_message(const MessageHeaders& headers, const std::string& body) {
    std::string out = common_headers(headers);
    out += TEXT_PART_HEADERS;
    out += CRLF;
    out += base64_body(body);
    return out;
}

}  // namespace kestrova::mail
