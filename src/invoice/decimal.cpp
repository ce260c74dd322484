#include "invoice/decimal.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "invoice/decimal_magnitude.h"

namespace kestrova::invoice {
namespace {

using Coefficient = Decimal::Coefficient;
using magnitude::digit_count;
using magnitude::power_of_ten;

Coefficient with_sign(Coefficient magnitude, int sign) {
    if (sign < 0) magnitude = -magnitude;
    return magnitude;
}

// coefficient x 10^shift without copying the power for small shifts.
Coefficient shifted_left(const Coefficient& coefficient, std::uint64_t shift) {
    if (shift < magnitude::SMALL_POWERS) return coefficient * magnitude::small_power_of_ten(shift);
    return coefficient * power_of_ten(shift);
}

}  // namespace

Decimal::Decimal(std::int64_t value) : coefficient_(value) {}

Decimal::Decimal(Coefficient coefficient, std::int64_t exponent)
    : coefficient_(std::move(coefficient)), exponent_(exponent) {}

Decimal Decimal::operator-() const { return Decimal(-coefficient_, exponent_); }

Decimal operator+(const Decimal& a, const Decimal& b) {
    if (a.exponent_ == b.exponent_) return Decimal(a.coefficient_ + b.coefficient_, a.exponent_);
    if (a.exponent_ > b.exponent_) {
        const auto shift = static_cast<std::uint64_t>(a.exponent_ - b.exponent_);
        return Decimal(shifted_left(a.coefficient_, shift) + b.coefficient_, b.exponent_);
    }
    const auto shift = static_cast<std::uint64_t>(b.exponent_ - a.exponent_);
    return Decimal(a.coefficient_ + shifted_left(b.coefficient_, shift), a.exponent_);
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

    // Scale the dividend so that the quotient has at least one digit more than wanted; the
    // remainder then only decides ties.
    const std::size_t dividend_digits = digit_count(a.coefficient_);
    const std::size_t divisor_digits = digit_count(b.coefficient_);
    const std::size_t shift = digits_wanted + 1 + divisor_digits > dividend_digits
                                  ? digits_wanted + 1 + divisor_digits - dividend_digits
                                  : 0;
    Coefficient quotient;
    bool exact = false;
    const std::optional<std::uint64_t> small_dividend = magnitude::as_uint64(a.coefficient_);
    const std::optional<std::uint64_t> small_divisor = magnitude::as_uint64(b.coefficient_);
    std::optional<magnitude::ScaledQuotient> fast;
    if (small_dividend && small_divisor) {
        fast = magnitude::divide_scaled_fast(*small_dividend, shift, *small_divisor);
    }
    if (fast) {
        quotient = std::move(fast->quotient);
        exact = fast->exact;
    } else {
        Coefficient remainder;
        boost::multiprecision::divide_qr(
            shifted_left(boost::multiprecision::abs(a.coefficient_), shift),
            boost::multiprecision::abs(b.coefficient_), quotient, remainder);
        exact = remainder.is_zero();
    }
    std::int64_t exponent = ideal_exponent - static_cast<std::int64_t>(shift);
    // An exact quotient keeps no more trailing zeros than the ideal exponent needs.
    if (exact) exponent += magnitude::strip_trailing_zeros(quotient, ideal_exponent - exponent);
    const std::size_t quotient_digits = digit_count(quotient);
    if (quotient_digits > digits_wanted) {
        const std::size_t drop = quotient_digits - digits_wanted;
        quotient = magnitude::round_off_digits(quotient, drop, Rounding::half_even, !exact);
        exponent += static_cast<std::int64_t>(drop);
    }
    return Decimal(with_sign(std::move(quotient), sign), exponent);
}

Decimal Decimal::round_to_precision(int precision, Rounding mode) const {
    const auto digits_wanted = static_cast<std::size_t>(std::max(1, precision));
    const std::size_t digits = digit_count(coefficient_);
    if (digits <= digits_wanted) return *this;
    const std::size_t drop = digits - digits_wanted;
    return Decimal(magnitude::round_off_digits(coefficient_, drop, mode, false),
                   exponent_ + static_cast<std::int64_t>(drop));
}

Decimal Decimal::quantize(std::int64_t target_exponent, Rounding mode) const {
    if (exponent_ >= target_exponent) {
        const auto shift = static_cast<std::uint64_t>(exponent_ - target_exponent);
        return Decimal(shifted_left(coefficient_, shift), target_exponent);
    }
    const auto drop = static_cast<std::uint64_t>(target_exponent - exponent_);
    return Decimal(magnitude::round_off_digits(coefficient_, drop, mode, false), target_exponent);
}

Decimal Decimal::quantize(const Decimal& quantum, Rounding mode) const {
    return quantize(quantum.exponent_, mode);
}

Decimal Decimal::normalized() const {
    if (is_zero()) return Decimal();
    Decimal result = *this;
    result.exponent_ += magnitude::strip_trailing_zeros(result.coefficient_, INT64_MAX);
    return result;
}

namespace {

// Positional notation of digits x 10^exponent.
std::string positional(std::string_view digits, std::int64_t exponent, bool negative) {
    std::string text;
    text.reserve(digits.size() + 3 + static_cast<std::size_t>(exponent < 0 ? -exponent : exponent));
    if (negative) text += '-';
    if (exponent >= 0) {
        text += digits;
        text.append(static_cast<std::size_t>(exponent), '0');
        return text;
    }
    const auto places = static_cast<std::size_t>(-exponent);
    if (places >= digits.size()) {
        text += "0.";
        text.append(places - digits.size(), '0');
        text += digits;
    } else {
        text += digits.substr(0, digits.size() - places);
        text += '.';
        text += digits.substr(digits.size() - places);
    }
    return text;
}

}  // namespace

std::string Decimal::to_plain_string() const {
    if (is_zero() && exponent_ >= 0) return "0";
    return positional(magnitude::digits_text(coefficient_), exponent_, sign() < 0);
}

std::string Decimal::to_display_string() const {
    if (is_zero()) return "0";
    // Trailing zeros of the fraction are dropped from the digits' text, which is cheaper than
    // dividing them off the coefficient.
    const std::string digits = magnitude::digits_text(coefficient_);
    std::string_view kept = digits;
    std::int64_t exponent = exponent_;
    while (exponent < 0 && kept.back() == '0') {
        kept.remove_suffix(1);
        ++exponent;
    }
    return positional(kept, exponent, sign() < 0);
}

bool operator==(const Decimal& a, const Decimal& b) { return (a <=> b) == 0; }

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    const int sign_a = a.sign();
    const int sign_b = b.sign();
    if (sign_a != sign_b || sign_a == 0) return sign_a <=> sign_b;
    // Same sign, both non-zero: the position of the leading digit decides unless it is equal.
    const auto leading = [](const Decimal& d) {
        return d.exponent_ + static_cast<std::int64_t>(digit_count(d.coefficient_));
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

}  // namespace kestrova::invoice
