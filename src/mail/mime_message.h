#pragma once

#include <string>

#include "core/clock.h"

// Our own message composer: curl's form MIME does not encode non-ASCII file names, and the buyer's
// mail program must show the Chinese file name of the invoice.
namespace kestrova::mail {

// The header fields every message carries. Addresses go into From and To as they are (the sender
// checks them for control characters before composing).
struct MessageHeaders {
    std::string from;
    std::string to;
    std::string subject;
    core::TimePoint date;
    // Without angle brackets: "<id>" is written around it.
    std::string message_id;
};

struct PdfAttachment {
    std::string file_name;  // UTF-8 base name shown to the recipient
    std::string bytes;
};

// multipart/mixed: a UTF-8 plain-text part with the body, then the PDF as a base64 attachment.
// The boundary must not start any line of the parts; every part is base64, whose lines never begin
// with "-", so any boundary of letters, digits, "_" and "=" is safe.
std::string compose_attachment_message(const MessageHeaders& headers, const std::string& body,
                                       const PdfAttachment& attachment,
                                       const std::string& boundary);

// A single UTF-8 plain-text message.
std::string compose_text_message(const MessageHeaders& headers, const std::string& body);

}  // namespace kestrova::mail
