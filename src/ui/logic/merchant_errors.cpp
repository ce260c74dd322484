#include "ui/logic/merchant_errors.h"

#include <algorithm>
#include <array>

#include "core/text.h"

namespace kestrova::ui {
namespace {

struct FailureKind {
    std::string_view marker;  // lower case
    std::string_view shown;
};

// The first kind whose marker the text holds decides; more particular markers come first.
constexpr std::array<FailureKind, 21> FAILURE_KINDS = {{
    {"could not resolve", "无法解析服务器地址，请检查网络连接"},
    {"couldn't resolve", "无法解析服务器地址，请检查网络连接"},
    {"failed to connect", "无法连接服务器，请检查网络或稍后重试"},
    {"couldn't connect", "无法连接服务器，请检查网络或稍后重试"},
    {"connection refused", "无法连接服务器，请检查网络或稍后重试"},
    {"operation timed out", "连接超时，请稍后重试"},
    {"timed out", "连接超时，请稍后重试"},
    {"connection reset", "与服务器的连接中断，请稍后重试"},
    {"empty reply", "与服务器的连接中断，请稍后重试"},
    {"recv failure", "与服务器的连接中断，请稍后重试"},
    {"send failure", "与服务器的连接中断，请稍后重试"},
    {"ssl ", "安全连接失败，请检查电脑时间和网络"},
    {"certificate", "安全连接失败，请检查电脑时间和网络"},
    {"login denied", "邮箱登录失败，请检查邮箱地址和授权码"},
    {"authentication", "邮箱登录失败，请检查邮箱地址和授权码"},
    {"recipient", "收件邮箱被邮件服务器拒绝，请检查邮箱地址"},
    {"target closed", "与税局浏览器的连接已断开，请重新打开浏览器"},
    {"protocol error", "与税局浏览器通信失败，请重试"},
    {"websocket", "与税局浏览器的连接已断开，请重新打开浏览器"},
    {"devtools", "与税局浏览器通信失败，请重试"},
    {"no route to host", "无法连接服务器，请检查网络或稍后重试"},
}};

constexpr std::array<std::string_view, 5> HTML_MARKERS = {"<!doctype", "<html", "<head", "<body",
                                                          "<title"};
constexpr std::string_view HTML_SHOWN = "服务器返回了错误页面，请稍后重试";

// Where the segment holding `at` begins: just after the last ": " or "：" before it.
std::size_t segment_start(std::string_view text, std::size_t at) {
    std::size_t start = 0;
    for (std::string_view separator : {std::string_view(": "), std::string_view("：")}) {
        const std::size_t found = text.rfind(separator, at == 0 ? 0 : at - 1);
        if (found != std::string_view::npos && found + separator.size() <= at) {
            start = std::max(start, found + separator.size());
        }
    }
    return start;
}

bool has_non_ascii(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The last opening bracket (full-width or not) at or after `from` and before `at`.
std::size_t opening_bracket(std::string_view text, std::size_t from, std::size_t at) {
    std::size_t found = std::string_view::npos;
    for (std::string_view bracket : {std::string_view("（"), std::string_view("(")}) {
        const std::size_t position = text.rfind(bracket, at);
        if (position != std::string_view::npos && position >= from &&
            (found == std::string_view::npos || position > found)) {
            found = position;
        }
    }
    return found;
}

// Just past the closing bracket after `at` on the same line, else the line's end.
std::size_t past_closing_bracket(std::string_view text, std::size_t at, std::size_t line_end) {
    for (std::string_view bracket : {std::string_view("）"), std::string_view(")")}) {
        const std::size_t position = text.rfind(bracket, line_end);
        if (position != std::string_view::npos && position >= at && position < line_end) {
            return position + bracket.size();
        }
    }
    return line_end;
}

// The technical part at `at` replaced on its line: from the start of its segment on by the
// Chinese text; inside a sentence of the system's own (its bracketed detail) simply left out.
std::string replaced_at(std::string_view text, std::size_t at, std::string_view shown) {
    const std::size_t line_end = std::min(text.find('\n', at), text.size());
    const std::size_t start = segment_start(text, at);
    if (has_non_ascii(text.substr(start, at - start))) {
        const std::size_t open = opening_bracket(text, start, at);
        if (open != std::string_view::npos) {
            std::string result(text.substr(0, open));
            result += text.substr(past_closing_bracket(text, at, line_end));
            return result;
        }
    }
    std::string result(text.substr(0, start));
    result += shown;
    result += text.substr(line_end);
    return result;
}

}  // namespace

MerchantMessage merchant_message(std::string_view text) {
    const std::string original = core::trim(text);
    const std::string lower = core::to_lower_ascii(original);
    for (std::string_view marker : HTML_MARKERS) {
        if (const std::size_t at = lower.find(marker); at != std::string::npos) {
            // A page runs over many lines: everything from it on goes.
            return {original.substr(0, segment_start(original, at)) + std::string(HTML_SHOWN),
                    original};
        }
    }
    // The kind is the first of the list the text names; the replacement starts where the
    // earliest of the markers it holds stands.
    const FailureKind* kind = nullptr;
    std::size_t earliest = std::string::npos;
    for (const FailureKind& candidate : FAILURE_KINDS) {
        const std::size_t at = lower.find(candidate.marker);
        if (at == std::string::npos) continue;
        if (kind == nullptr) kind = &candidate;
        earliest = std::min(earliest, at);
    }
    if (kind == nullptr) return {original, ""};
    return {replaced_at(original, earliest, kind->shown), original};
}

std::string merchant_text(std::string_view text) { return merchant_message(text).text; }

}  // namespace kestrova::ui
