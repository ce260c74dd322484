#include "invoice/decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/json_fields.h"
#include "core/text.h"

namespace kestrova::invoice {
namespace {

using Coefficient = Decimal::Coefficient;
constexpr std::uint64_t UINT64_LIMIT = std::numeric_limits<std::uint64_t>::max();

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

const Coefficient& small_power_of_ten(std::size_t n) {
    static const std::array<Coefficient, 64> table = [] {
        std::array<Coefficient, 64> powers;
        powers[0] = 1;
        for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
        return powers;
    }();
    return table[n];
}

Coefficient power_of_ten(std::uint64_t n) {
    if (n < 64) return small_power_of_ten(n);
    return boost::multiprecision::pow(Coefficient(10), static_cast<unsigned>(n));
}

std::size_t uint64_digits(std::uint64_t value) {
    std::size_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// Decimal digits of a non-negative integer; zero has one digit.
std::size_t digit_count(const Coefficient& magnitude) {
    if (magnitude <= UINT64_LIMIT) return uint64_digits(static_cast<std::uint64_t>(magnitude));
    // 2^msb <= magnitude < 2^(msb+1): the estimate is exact or one short.
    const std::size_t msb = boost::multiprecision::msb(magnitude);
    std::size_t digits =
        static_cast<std::size_t>(static_cast<double>(msb) * 0.30102999566398120) + 1;
    if (magnitude >= power_of_ten(digits)) ++digits;
    return digits;
}

// magnitude / 10^drop rounded by `mode`; `sticky` says that something non-zero lies below the
// dropped digits (a division remainder), which breaks a tie upwards.
Coefficient round_off_digits(const Coefficient& magnitude, std::uint64_t drop, Rounding mode,
                             bool sticky) {
    if (drop == 0) return magnitude;
    // Fewer digits than dropped places: the value is below half a unit of the result.
    if (drop > digit_count(magnitude)) return 0;
    Coefficient quotient;
    Coefficient remainder;
    const Coefficient divisor = power_of_ten(drop);
    boost::multiprecision::divide_qr(magnitude, divisor, quotient, remainder);
    const Coefficient doubled = remainder * 2;
    bool up = false;
    if (doubled > divisor) {
        up = true;
    } else if (doubled == divisor) {
        up = sticky || mode == Rounding::half_up || boost::multiprecision::bit_test(quotient, 0);
    }
    if (up) ++quotient;
    return quotient;
}

Coefficient with_sign(Coefficient magnitude, int sign) {
    if (sign < 0) magnitude = -magnitude;
    return magnitude;
}

std::string magnitude_text(const Coefficient& magnitude) {
    if (magnitude <= UINT64_LIMIT) {
        std::array<char, 24> buffer{};
        const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                          static_cast<std::uint64_t>(magnitude));
        return std::string(buffer.data(), result.ptr);
    }
    return magnitude.str();
}

Coefficient parse_digits(std::string_view digits) {
    // Nineteen digits at a time always fit an unsigned 64-bit integer.
    constexpr std::size_t CHUNK = 19;
    Coefficient value;
    std::size_t pos = 0;
    while (pos < digits.size()) {
        const std::size_t length = std::min(CHUNK, digits.size() - pos);
        std::uint64_t chunk = 0;
        std::from_chars(digits.data() + pos, digits.data() + pos + length, chunk);
        if (pos == 0) {
            value = chunk;
        } else {
            value *= small_power_of_ten(length);
            value += chunk;
        }
        pos += length;
    }
    return value;
}

}  // namespace

Decimal::Decimal(std::int64_t value) : coefficient_(value) {}

Decimal::Decimal(Coefficient coefficient, std::int64_t exponent)
    : coefficient_(std::move(coefficient)), exponent_(exponent) {}

std::optional<Decimal> Decimal::parse(std::string_view raw) {
    const std::optional<std::string> ascii = ascii_number_text(core::trim(raw));
    if (!ascii) return std::nullopt;
    const std::string_view text = *ascii;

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

    std::string digits;
    digits.reserve(integer_digits.size() + fraction_digits.size());
    digits.append(integer_digits).append(fraction_digits);
    const std::size_t first_significant = digits.find_first_not_of('0');
    if (first_significant == std::string::npos) return Decimal(Coefficient(0), exponent);
    const std::string_view significant = std::string_view(digits).substr(first_significant);
    if (significant.size() > MAX_DIGITS) return std::nullopt;

    Coefficient coefficient = parse_digits(significant);
    if (negative) coefficient = -coefficient;
    return Decimal(std::move(coefficient), exponent);
}

Decimal Decimal::operator-() const { return Decimal(-coefficient_, exponent_); }

Decimal operator+(const Decimal& a, const Decimal& b) {
    if (a.exponent_ == b.exponent_) return Decimal(a.coefficient_ + b.coefficient_, a.exponent_);
    if (a.exponent_ > b.exponent_) {
        const auto shift = static_cast<std::uint64_t>(a.exponent_ - b.exponent_);
        return Decimal(a.coefficient_ * power_of_ten(shift) + b.coefficient_, b.exponent_);
    }
    const auto shift = static_cast<std::uint64_t>(b.exponent_ - a.exponent_);
    return Decimal(a.coefficient_ + b.coefficient_ * power_of_ten(shift), a.exponent_);
}

Decimal operator-(const Decimal& a, const Decimal& b) { return a + (-b); }

Decimal operator*(const Decimal& a, const Decimal& b) {
    return Decimal(a.coefficient_ * b.coefficient_, a.exponent_ + b.exponent_);
}

std::optional<Decimal> Decimal::divide(const Decimal& a, const Decimal& b, int precision) {
    if (b.is_zero()) return std::nullopt;
    const auto digits_wanted = static_cast<std::size_t>(std::max(1, precision));
    const int sign = a.sign() * b.sign();
    const std::int64_t ideal_exponent = a.exponent_ - b.exponent_;
    if (a.is_zero()) return Decimal(Coefficient(0), ideal_exponent);

    const Coefficient dividend = boost::multiprecision::abs(a.coefficient_);
    const Coefficient divisor = boost::multiprecision::abs(b.coefficient_);
    // Scale the dividend so that the quotient has at least one digit more than wanted; the
    // remainder then only decides ties.
    const std::size_t dividend_digits = digit_count(dividend);
    const std::size_t divisor_digits = digit_count(divisor);
    const std::size_t shift = digits_wanted + 1 + divisor_digits > dividend_digits
                                  ? digits_wanted + 1 + divisor_digits - dividend_digits
                                  : 0;
    Coefficient quotient;
    Coefficient remainder;
    boost::multiprecision::divide_qr(dividend * power_of_ten(shift), divisor, quotient, remainder);
    std::int64_t exponent = ideal_exponent - static_cast<std::int64_t>(shift);
    const bool exact = remainder.is_zero();
    if (exact) {
        while (exponent < ideal_exponent && !quotient.is_zero() && quotient % 10 == 0) {
            quotient /= 10;
            ++exponent;
        }
    }
    const std::size_t quotient_digits = digit_count(quotient);
    if (quotient_digits > digits_wanted) {
        const std::size_t drop = quotient_digits - digits_wanted;
        quotient = round_off_digits(quotient, drop, Rounding::half_even, !exact);
        exponent += static_cast<std::int64_t>(drop);
    }
    return Decimal(with_sign(std::move(quotient), sign), exponent);
}

Decimal Decimal::round_to_precision(int precision, Rounding mode) const {
    const auto digits_wanted = static_cast<std::size_t>(std::max(1, precision));
    const Coefficient magnitude = boost::multiprecision::abs(coefficient_);
    const std::size_t digits = digit_count(magnitude);
    if (digits <= digits_wanted) return *this;
    const std::size_t drop = digits - digits_wanted;
    return Decimal(with_sign(round_off_digits(magnitude, drop, mode, false), sign()),
                   exponent_ + static_cast<std::int64_t>(drop));
}

Decimal Decimal::quantize(std::int64_t target_exponent, Rounding mode) const {
    if (exponent_ >= target_exponent) {
        const auto shift = static_cast<std::uint64_t>(exponent_ - target_exponent);
        return Decimal(coefficient_ * power_of_ten(shift), target_exponent);
    }
    const auto drop = static_cast<std::uint64_t>(target_exponent - exponent_);
    const Coefficient magnitude = boost::multiprecision::abs(coefficient_);
    return Decimal(with_sign(round_off_digits(magnitude, drop, mode, false), sign()),
                   target_exponent);
}

Decimal Decimal::quantize(const Decimal& quantum, Rounding mode) const {
    return quantize(quantum.exponent_, mode);
}

Decimal Decimal::normalized() const {
    if (is_zero()) return Decimal();
    Coefficient coefficient = coefficient_;
    std::int64_t exponent = exponent_;
    if (boost::multiprecision::abs(coefficient) <= UINT64_LIMIT) {
        std::uint64_t magnitude =
            static_cast<std::uint64_t>(boost::multiprecision::abs(coefficient));
        while (magnitude % 10 == 0) {
            magnitude /= 10;
            ++exponent;
        }
        return Decimal(with_sign(Coefficient(magnitude), sign()), exponent);
    }
    Coefficient quotient;
    Coefficient remainder;
    for (;;) {
        boost::multiprecision::divide_qr(coefficient, Coefficient(10), quotient, remainder);
        if (!remainder.is_zero()) break;
        coefficient = std::move(quotient);
        ++exponent;
    }
    return Decimal(std::move(coefficient), exponent);
}

std::string Decimal::to_plain_string() const {
    const std::string digits = magnitude_text(boost::multiprecision::abs(coefficient_));
    std::string text = sign() < 0 ? "-" : "";
    if (exponent_ >= 0) {
        if (is_zero()) return "0";
        text += digits;
        text.append(static_cast<std::size_t>(exponent_), '0');
        return text;
    }
    const auto places = static_cast<std::size_t>(-exponent_);
    if (places >= digits.size()) {
        text += "0.";
        text.append(places - digits.size(), '0');
        text += digits;
    } else {
        text.append(digits, 0, digits.size() - places);
        text += '.';
        text.append(digits, digits.size() - places);
    }
    return text;
}

std::string Decimal::to_display_string() const { return normalized().to_plain_string(); }

bool operator==(const Decimal& a, const Decimal& b) { return (a <=> b) == 0; }

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    const int sign_a = a.sign();
    const int sign_b = b.sign();
    if (sign_a != sign_b || sign_a == 0) return sign_a <=> sign_b;
    // Same sign, both non-zero: the position of the leading digit decides unless it is equal.
    const auto leading = [](const Decimal& d) {
        return d.exponent_ +
               static_cast<std::int64_t>(digit_count(boost::multiprecision::abs(d.coefficient_)));
    };
    const std::int64_t leading_a = leading(a);
    const std::int64_t leading_b = leading(b);
    if (leading_a != leading_b) {
        const auto by_magnitude = leading_a <=> leading_b;
        return sign_a > 0 ? by_magnitude : 0 <=> by_magnitude;
    }
    const Decimal difference = a - b;
    return difference.sign() <=> 0;
}

std::optional<Decimal> decimal_or_none(std::string_view text) { return Decimal::parse(text); }

namespace detail {
std::optional<Decimal> decimal_from_json(const nlohmann::json& value) {
    return Decimal::parse(core::json_text(value));
}
}  // namespace detail

}  // namespace kestrova::invoice
