#pragma once

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/multiprecision/cpp_int.hpp>
#include <nlohmann/json_fwd.hpp>

namespace kestrova::invoice {

// Where a value exactly halfway between two results goes: half_up to the one farther from zero
// (0.3240625 -> 0.324063), half_even to the one whose last digit is even (2.505 -> 2.50).
enum class Rounding { half_up, half_even };

// An exact decimal number, coefficient x 10^exponent, with an arbitrary-size coefficient. Only
// finite numbers exist: texts for not-a-number or infinity, and texts of absurd size, do not read
// as a Decimal at all. Addition, subtraction, multiplication and quantize are exact; division
// rounds to a number of significant digits. Values compare by number, so 1.20 == 1.2.
class Decimal {
  public:
    using Coefficient = boost::multiprecision::cpp_int;

    // Significant digits kept where a result cannot be exact (the default decimal context).
    static constexpr int WORKING_PRECISION = 28;
    // Texts with an exponent beyond this (in either direction) or more coefficient digits than
    // MAX_DIGITS are not read as numbers, so a value like 1E+999999999 never turns into a
    // billion-digit integer.
    static constexpr std::int64_t MAX_EXPONENT = 1000;
    static constexpr std::size_t MAX_DIGITS = 1000;

    Decimal() = default;
    explicit Decimal(std::int64_t value);
    Decimal(Coefficient coefficient, std::int64_t exponent);

    // Reads a decimal text as Python's decimal.Decimal(str) does: blanks around it removed,
    // underscores ignored, an optional sign, digits (any Unicode decimal digits) with an optional
    // fraction, an optional exponent (1E+2, 5e-3). Anything else, not-a-number, infinities and
    // absurd sizes give nullopt; it never throws.
    static std::optional<Decimal> parse(std::string_view text);

    const Coefficient& coefficient() const { return coefficient_; }
    std::int64_t exponent() const { return exponent_; }
    int sign() const { return coefficient_.sign(); }
    bool is_zero() const { return coefficient_.is_zero(); }

    Decimal operator-() const;
    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend Decimal operator*(const Decimal& a, const Decimal& b);

    // a / b rounded half to even to `precision` significant digits; an exact quotient keeps the
    // exponent a.exponent() - b.exponent() where it can. nullopt when b is zero.
    static std::optional<Decimal> divide(const Decimal& a, const Decimal& b,
                                         int precision = WORKING_PRECISION);

    // The value rounded to at most `precision` significant digits.
    Decimal round_to_precision(int precision = WORKING_PRECISION,
                               Rounding mode = Rounding::half_even) const;

    // The value rounded to the given exponent (quantize(-2, ...) gives two decimal places).
    Decimal quantize(std::int64_t target_exponent, Rounding mode) const;
    // The value rounded to the exponent of `quantum` (0.01 gives two decimal places).
    Decimal quantize(const Decimal& quantum, Rounding mode) const;

    // The same number without trailing zeros in the coefficient (1.2500 -> 1.25, 100 -> 1E+2).
    Decimal normalized() const;

    // Positional notation keeping the exponent's places: 1.50 -> "1.50", 1E+2 -> "100",
    // 1E-7 -> "0.0000001".
    std::string to_plain_string() const;
    // Positional notation without trailing fraction zeros and without a point for whole
    // numbers: 1.50 -> "1.5", 120.00 -> "120". Zero is "0".
    std::string to_display_string() const;

    friend bool operator==(const Decimal& a, const Decimal& b);
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

  private:
    Coefficient coefficient_;
    std::int64_t exponent_ = 0;
};

// A user's or the service's text as a decimal (Decimal::parse): empty text and text that is not a
// finite number give nullopt.
std::optional<Decimal> decimal_or_none(std::string_view text);

namespace detail {
std::optional<Decimal> decimal_from_json(const nlohmann::json& value);
}

// decimal_or_none of a JSON value's text form (strings as they are, numbers in their shortest
// form, null as empty text). A template, so that a string argument never converts to JSON.
template <std::same_as<nlohmann::json> Json>
std::optional<Decimal> decimal_or_none(const Json& value) {
    return detail::decimal_from_json(value);
}

}  // namespace kestrova::invoice
