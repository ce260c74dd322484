#pragma once

#include <string>
#include <string_view>

// What the merchant reads of a failure. Transport, mail-server and browser-protocol failures
// arrive with the technical text of the library that saw them (English, addresses, ports) or
// with a whole HTML error page; the merchant is shown a Chinese text for that kind of failure,
// and the technical text stays in the log and in the message box's details.
namespace kestrova::ui {

struct MerchantMessage {
    std::string text;    // what a message box or a status line shows
    std::string detail;  // the original text when it was replaced; empty otherwise
};

// The text with its technical part (from the segment that names the failure on, after the last
// ": " before it) replaced by the Chinese text of its kind; Chinese texts of the system itself
// pass unchanged.
MerchantMessage merchant_message(std::string_view text);

// merchant_message(text).text.
std::string merchant_text(std::string_view text);

}  // namespace kestrova::ui
