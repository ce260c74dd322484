#include "ui/logic/run_log_filter.h"

#include <array>

#include "core/text.h"
#include "ui/logic/merchant_errors.h"

namespace kestrova::ui {
namespace {

// Lines made for support staff: the debugging port, tab titles and addresses, and the PDF
// download's progress (folders, file names; the flow says in Chinese how the download went).
constexpr std::array<std::string_view, 5> TECHNICAL_LINE_MARKERS = {
    "调试端口", "title=", "url=", "ws://", "[download]"};

// The start of a locator's description (cdp::Locator::describe) or of a raw XPath.
constexpr std::array<std::string_view, 7> LOCATOR_MARKERS = {
    "xpath ", "css ", "attribute ", "tag ", "class ", "text contains ", "text equals "};

// Where a raw XPath ("//div[...]") starts; the "//" of an address does not count.
std::size_t raw_xpath(std::string_view text) {
    for (std::size_t at = text.find("//"); at != std::string_view::npos;
         at = text.find("//", at + 2)) {
        if (at == 0 || text[at - 1] != ':') return at;
    }
    return std::string_view::npos;
}

// The text without blanks and separators at its end ("：", ": ", "，").
std::string without_trailing_separators(std::string text) {
    for (bool cut = true; cut;) {
        cut = false;
        text = core::trim(text);
        for (std::string_view separator : {std::string_view("："), std::string_view(":"),
                                           std::string_view("，"), std::string_view(",")}) {
            if (text.size() >= separator.size() &&
                std::string_view(text).substr(text.size() - separator.size()) == separator) {
                text.resize(text.size() - separator.size());
                cut = true;
            }
        }
    }
    return text;
}

}  // namespace

std::optional<std::string> merchant_run_log_line(std::string_view line) {
    for (std::string_view marker : TECHNICAL_LINE_MARKERS) {
        if (core::contains(line, marker)) return std::nullopt;
    }
    std::string shown = merchant_text(line);
    std::size_t cut = raw_xpath(shown);
    for (std::string_view marker : LOCATOR_MARKERS) {
        const std::size_t at = shown.find(marker);
        if (at != std::string::npos && at < cut) cut = at;
    }
    if (cut != std::string::npos) shown = without_trailing_separators(shown.substr(0, cut));
    if (shown.empty()) return std::nullopt;
    return shown;
}

}  // namespace kestrova::ui
