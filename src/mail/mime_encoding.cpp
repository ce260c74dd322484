#include "mail/mime_encoding.h"

#include <array>
#include <chrono>
#include <vector>

#include <fmt/format.h>

namespace kestrova::mail {
namespace {

constexpr std::string_view BASE64_ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view CRLF = "\r\n";

bool is_printable_ascii(std::string_view text) {
    for (const char c : text) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

// Length of the UTF-8 sequence that starts with this byte; stray bytes count as one so that even
// invalid text is split without loss.
std::size_t sequence_length(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    return 1;
}

// The text cut into pieces of at most max_bytes, each made of whole UTF-8 sequences.
std::vector<std::string_view> split_characters(std::string_view text, std::size_t max_bytes) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t length = sequence_length(static_cast<unsigned char>(text[pos]));
        if (pos + length > text.size()) length = text.size() - pos;
        if (pos + length - start > max_bytes) {
            pieces.push_back(text.substr(start, pos - start));
            start = pos;
        }
        pos += length;
    }
    if (pos > start) pieces.push_back(text.substr(start, pos - start));
    return pieces;
}

bool is_attribute_char(unsigned char c) {
    // RFC 2231 attribute-char: printable ASCII without specials, space, "*", "'" and "%".
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// The percent-encoded text split into pieces of at most max_chars, never inside a "%XX" triple.
std::vector<std::string> percent_encoded_pieces(std::string_view bytes, std::size_t max_chars) {
    std::vector<std::string> pieces(1);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const std::string unit =
            is_attribute_char(byte) ? std::string(1, c) : fmt::format("%{:02X}", byte);
        if (pieces.back().size() + unit.size() > max_chars) pieces.emplace_back();
        pieces.back() += unit;
    }
    return pieces;
}

}  // namespace

bool contains_control_character(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    }
    return false;
}

std::string base64_encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    const auto byte = [&](std::size_t k) -> unsigned {
        return static_cast<unsigned char>(bytes[k]);
    };
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned value = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out += BASE64_ALPHABET[(value >> 18) & 0x3F];
        out += BASE64_ALPHABET[(value >> 12) & 0x3F];
        out += BASE64_ALPHABET[(value >> 6) & 0x3F];
        out += BASE64_ALPHABET[value & 0x3F];
    }
    const std::size_t left = bytes.size() - i;
    if (left > 0) {
        unsigned value = byte(i) << 16;
        if (left == 2) value |= byte(i + 1) << 8;
        out += BASE64_ALPHABET[(value >> 18) & 0x3F];
        out += BASE64_ALPHABET[(value >> 12) & 0x3F];
        out += left == 2 ? BASE64_ALPHABET[(value >> 6) & 0x3F] : '=';
        out += '=';
    }
    return out;
}

std::string base64_body(std::string_view bytes) {
    // 57 input bytes give exactly one line of 76 characters.
    constexpr std::size_t BYTES_PER_LINE = MAX_LINE_LENGTH / 4 * 3;
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4 + (bytes.size() / BYTES_PER_LINE + 1) * CRLF.size());
    for (std::size_t pos = 0; pos < bytes.size(); pos += BYTES_PER_LINE) {
        out += base64_encode(bytes.substr(pos, BYTES_PER_LINE));
        out += CRLF;
    }
    return out;
}

std::string encoded_header(std::string_view name, std::string_view utf8_value) {
    const std::string prefix = std::string(name) + ": ";
    if (is_printable_ascii(utf8_value) && prefix.size() + utf8_value.size() <= MAX_LINE_LENGTH) {
        return prefix + std::string(utf8_value) + std::string(CRLF);
    }
    // Each encoded word "=?utf-8?b?...?=" fits on the first line behind the field name.
    constexpr std::string_view WORD_START = "=?utf-8?b?";
    constexpr std::string_view WORD_END = "?=";
    const std::size_t payload_chars =
        (MAX_LINE_LENGTH - prefix.size() - WORD_START.size() - WORD_END.size()) / 4 * 4;
    const std::size_t bytes_per_word = payload_chars / 4 * 3;
    std::string out = prefix;
    bool first = true;
    for (const std::string_view piece : split_characters(utf8_value, bytes_per_word)) {
        if (!first) out += std::string(CRLF) + " ";
        out += std::string(WORD_START) + base64_encode(piece) + std::string(WORD_END);
        first = false;
    }
    return out + std::string(CRLF);
}

std::string attachment_disposition(std::string_view utf8_file_name) {
    constexpr std::string_view FIELD = "Content-Disposition: attachment;";
    const bool quotable = is_printable_ascii(utf8_file_name) &&
                          utf8_file_name.find_first_of("\"\\") == std::string_view::npos;
    const std::string quoted = " filename=\"" + std::string(utf8_file_name) + "\"";
    if (quotable && quoted.size() <= MAX_LINE_LENGTH) {
        return std::string(FIELD) + std::string(CRLF) + quoted + std::string(CRLF);
    }
    // Continuation lines " filename*NN*=" + value + ";" with room for a two-digit section number
    // (a file name of 255 characters needs fewer than 50) and the charset prefix.
    constexpr std::string_view CHARSET = "utf-8''";
    constexpr std::size_t SECTION_OVERHEAD = std::string_view(" filename*00*=;").size();
    const std::size_t room = MAX_LINE_LENGTH - SECTION_OVERHEAD - CHARSET.size();
    const std::vector<std::string> pieces = percent_encoded_pieces(utf8_file_name, room);
    std::string out = std::string(FIELD) + std::string(CRLF);
    if (pieces.size() == 1) {
        return out + " filename*=" + std::string(CHARSET) + pieces.front() + std::string(CRLF);
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        out += fmt::format(" filename*{}*={}{}{}", i, i == 0 ? CHARSET : "", pieces[i],
                           i + 1 < pieces.size() ? ";" : "");
        out += CRLF;
    }
    return out;
}

std::string rfc5322_date(core::TimePoint time) {
    using namespace std::chrono;
    static constexpr std::array<std::string_view, 7> WEEKDAYS = {"Sun", "Mon", "Tue", "Wed",
                                                                 "Thu", "Fri", "Sat"};
    static constexpr std::array<std::string_view, 12> MONTHS = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto seconds = time_point_cast<std::chrono::seconds>(time);
    const auto day = floor<days>(seconds);
    const year_month_day date{day};
    const hh_mm_ss clock{seconds - day};
    return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} +0000",
                       WEEKDAYS[weekday{day}.c_encoding()], unsigned(date.day()),
                       MONTHS[unsigned(date.month()) - 1], int(date.year()), clock.hours().count(),
                       clock.minutes().count(), clock.seconds().count());
}

}  // namespace kestrova::mail
