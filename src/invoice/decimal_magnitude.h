#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "invoice/decimal.h"

// Integer work under Decimal, on the magnitude of signed coefficients, with fast paths for
// coefficients that fit machine words (every everyday amount, price and 28-digit quotient).
namespace kestrova::invoice::magnitude {

using Coefficient = Decimal::Coefficient;

inline constexpr std::size_t SMALL_POWERS = 64;
// 10^n for n < SMALL_POWERS, from a table.
const Coefficient& small_power_of_ten(std::size_t n);
Coefficient power_of_ten(std::uint64_t n);

// |value| when it fits 64 bits.
std::optional<std::uint64_t> as_uint64(const Coefficient& value);

// Decimal digits of |value|; zero has one digit.
std::size_t digit_count(const Coefficient& value);

// |value| / 10^drop rounded by `mode`, with the sign of value. `sticky` says that something
// non-zero lies below the dropped digits (a division remainder), which breaks a tie upwards.
Coefficient round_off_digits(const Coefficient& value, std::uint64_t drop, Rounding mode,
                             bool sticky);

// Removes up to `limit` trailing zero digits from value; returns how many it removed.
std::int64_t strip_trailing_zeros(Coefficient& value, std::int64_t limit);

// dividend x 10^shift / divisor (divisor not zero) on machine words, when that fits them.
struct ScaledQuotient {
    Coefficient quotient;
    bool exact = false;
};
std::optional<ScaledQuotient> divide_scaled_fast(std::uint64_t dividend, std::size_t shift,
                                                 std::uint64_t divisor);

// The digits of |value|.
std::string digits_text(const Coefficient& value);

}  // namespace kestrova::invoice::magnitude
