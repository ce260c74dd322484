// Reading decimal texts exactly as Python's decimal.Decimal(str) does.

#include <algorithm>
#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "core/json_fields.h"
#include "core/text.h"
#include "invoice/decimal.h"
#include "invoice/decimal_magnitude.h"

namespace kestrova::invoice {
namespace {

using Coefficient = Decimal::Coefficient;

// The code points of the Unicode digit zero of every decimal-digit block; each block holds the
// digits 0 to 9 in order. Python's decimal reader accepts all of them (Unicode 14).
constexpr std::array<char32_t, 66> UNICODE_DIGIT_ZEROS = {
    0x30,    0x660,   0x6F0,   0x7C0,   0x966,   0x9E6,   0xA66,   0xAE6,   0xB66,   0xBE6,
    0xC66,   0xCE6,   0xD66,   0xDE6,   0xE50,   0xED0,   0xF20,   0x1040,  0x1090,  0x17E0,
    0x1810,  0x1946,  0x19D0,  0x1A80,  0x1A90,  0x1B50,  0x1BB0,  0x1C40,  0x1C50,  0xA620,
    0xA8D0,  0xA900,  0xA9D0,  0xA9F0,  0xAA50,  0xABF0,  0xFF10,  0x104A0, 0x10D30, 0x11066,
    0x110F0, 0x11136, 0x111D0, 0x112F0, 0x11450, 0x114D0, 0x11650, 0x116C0, 0x11730, 0x118E0,
    0x11950, 0x11C50, 0x11D50, 0x11DA0, 0x16A60, 0x16AC0, 0x16B50, 0x1D7CE, 0x1D7D8, 0x1D7E2,
    0x1D7EC, 0x1D7F6, 0x1E140, 0x1E2F0, 0x1E950, 0x1FBF0,
};

int unicode_digit_value(char32_t code_point) {
    const auto block =
        std::upper_bound(UNICODE_DIGIT_ZEROS.begin(), UNICODE_DIGIT_ZEROS.end(), code_point);
    if (block == UNICODE_DIGIT_ZEROS.begin()) return -1;
    const char32_t offset = code_point - *std::prev(block);
    return offset < 10 ? static_cast<int>(offset) : -1;
}

// Decodes the UTF-8 sequence at text[pos]; 0 bytes consumed when it is not valid UTF-8.
std::size_t decode_utf8(std::string_view text, std::size_t pos, char32_t& code_point) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - pos < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code_point = (code_point << 6) | (byte(i) & 0x3F);
    }
    if (code_point < minimum || code_point > 0x10FFFF) return 0;
    if (code_point >= 0xD800 && code_point <= 0xDFFF) return 0;
    return length;
}

// Whether blanks may surround the text: every blank Python strips is below '!' or not ASCII.
bool may_need_trim(std::string_view text) {
    const auto printable = [](char c) { return c > ' ' && static_cast<unsigned char>(c) < 0x80; };
    return text.empty() || !printable(text.front()) || !printable(text.back());
}

bool needs_ascii_form(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return c == '_' || static_cast<unsigned char>(c) >= 0x80; });
}

// The reader's view of a text: underscores dropped and every Unicode digit as its ASCII digit.
// Other non-ASCII characters cannot be part of a number.
std::optional<std::string> ascii_number_text(std::string_view text) {
    std::string ascii;
    ascii.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const char c = text[pos];
        if (static_cast<unsigned char>(c) < 0x80) {
            if (c != '_') ascii.push_back(c);
            ++pos;
            continue;
        }
        char32_t code_point = 0;
        const std::size_t length = decode_utf8(text, pos, code_point);
        if (length == 0) return std::nullopt;
        const int digit = unicode_digit_value(code_point);
        if (digit < 0) return std::nullopt;
        ascii.push_back(static_cast<char>('0' + digit));
        pos += length;
    }
    return ascii;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The coefficient of the digits of integer part and fraction together, the first `skip` (leading
// zeros) left out.
Coefficient coefficient_of(std::string_view integer_digits, std::string_view fraction_digits,
                           std::size_t skip) {
    constexpr std::size_t CHUNK = 19;  // nineteen digits always fit 64 bits
    Coefficient value;
    std::uint64_t chunk = 0;
    std::size_t chunk_length = 0;
    const auto add = [&](std::string_view digits) {
        const std::size_t skipped = std::min(skip, digits.size());
        skip -= skipped;
        for (const char c : digits.substr(skipped)) {
            chunk = chunk * 10 + static_cast<std::uint64_t>(c - '0');
            if (++chunk_length == CHUNK) {
                value = value * magnitude::small_power_of_ten(CHUNK) + chunk;
                chunk = 0;
                chunk_length = 0;
            }
        }
    };
    add(integer_digits);
    add(fraction_digits);
    // A flushed chunk starts with a significant digit, so a zero value means none was flushed.
    if (value.is_zero()) return Coefficient(chunk);
    if (chunk_length > 0) value = value * magnitude::small_power_of_ten(chunk_length) + chunk;
    return value;
}

}  // namespace

std::optional<Decimal> Decimal::parse(std::string_view raw) {
    std::string trimmed;
    std::string_view text = raw;
    if (may_need_trim(text)) {
        trimmed = core::trim(text);
        text = trimmed;
    }
    std::optional<std::string> ascii;
    if (needs_ascii_form(text)) {
        ascii = ascii_number_text(text);
        if (!ascii) return std::nullopt;
        text = *ascii;
    }

    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const std::size_t integer_begin = pos;
    while (pos < text.size() && is_digit(text[pos])) ++pos;
    const std::string_view integer_digits = text.substr(integer_begin, pos - integer_begin);
    std::string_view fraction_digits;
    if (pos < text.size() && text[pos] == '.') {
        const std::size_t fraction_begin = ++pos;
        while (pos < text.size() && is_digit(text[pos])) ++pos;
        fraction_digits = text.substr(fraction_begin, pos - fraction_begin);
    }
    if (integer_digits.empty() && fraction_digits.empty()) return std::nullopt;

    // The exponent's digits are read with a ceiling far above MAX_EXPONENT, so a text of any
    // length cannot overflow it.
    constexpr std::int64_t EXPONENT_CEILING = std::int64_t{1} << 40;
    std::int64_t exponent = 0;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        bool exponent_negative = false;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            exponent_negative = text[pos] == '-';
            ++pos;
        }
        const std::size_t exponent_begin = pos;
        while (pos < text.size() && is_digit(text[pos])) {
            exponent = std::min(EXPONENT_CEILING, exponent * 10 + (text[pos] - '0'));
            ++pos;
        }
        if (pos == exponent_begin) return std::nullopt;
        if (exponent_negative) exponent = -exponent;
    }
    if (pos != text.size()) return std::nullopt;

    exponent -= static_cast<std::int64_t>(fraction_digits.size());
    if (exponent > MAX_EXPONENT || exponent < -MAX_EXPONENT) return std::nullopt;

    std::size_t leading_zeros = 0;
    while (leading_zeros < integer_digits.size() && integer_digits[leading_zeros] == '0') {
        ++leading_zeros;
    }
    if (leading_zeros == integer_digits.size()) {
        std::size_t i = 0;
        while (i < fraction_digits.size() && fraction_digits[i] == '0') ++i;
        leading_zeros += i;
    }
    const std::size_t significant = integer_digits.size() + fraction_digits.size() - leading_zeros;
    if (significant > MAX_DIGITS) return std::nullopt;

    Coefficient coefficient = coefficient_of(integer_digits, fraction_digits, leading_zeros);
    if (negative) coefficient = -coefficient;
    return Decimal(std::move(coefficient), exponent);
}

std::optional<Decimal> decimal_or_none(std::string_view text) { return Decimal::parse(text); }

namespace detail {
std::optional<Decimal> decimal_from_json(const nlohmann::json& value) {
    return Decimal::parse(core::json_text(value));
}
}  // namespace detail

}  // namespace kestrova::invoice
