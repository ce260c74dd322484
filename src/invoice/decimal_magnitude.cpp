#include "invoice/decimal_magnitude.h"

#include <array>
#include <bit>
#include <charconv>
#include <climits>
#include <iterator>
#include <vector>

namespace kestrova::invoice::magnitude {
namespace {

using boost::multiprecision::limb_type;
constexpr unsigned LIMB_BITS = sizeof(limb_type) * CHAR_BIT;

#if defined(__SIZEOF_INT128__)
// GCC and Clang have a 128-bit integer; MSVC takes the general big-integer code throughout.
__extension__ typedef unsigned __int128 Wide;
constexpr std::size_t WIDE_DIGITS = 38;  // every 38-digit number fits

constexpr std::array<Wide, WIDE_DIGITS + 1> WIDE_POWERS = [] {
    std::array<Wide, WIDE_DIGITS + 1> powers{};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
    return powers;
}();

std::optional<Wide> as_wide(const Coefficient& value) {
    const auto& backend = value.backend();
    const unsigned size = backend.size();
    if (size * LIMB_BITS > 128) return std::nullopt;
    Wide result = 0;
    for (unsigned i = 0; i < size; ++i) {
        result |= static_cast<Wide>(backend.limbs()[i]) << (i * LIMB_BITS);
    }
    return result;
}

Coefficient signed_wide(Wide magnitude, int sign) {
    Coefficient result(magnitude);
    if (sign < 0) result = -result;
    return result;
}

// floor(log10(2) x bit width) is the digit count or one more than it; one comparison decides.
// Powers of ten from 10 up are even, so value | 1 crosses none of them and zero counts as one.
std::size_t wide_digits(Wide value) {
    value |= 1;
    const auto high = static_cast<std::uint64_t>(value >> 64);
    const std::size_t bits =
        high != 0 ? 64 + std::bit_width(high) : std::bit_width(static_cast<std::uint64_t>(value));
    const std::size_t estimate = (bits * 1233) >> 12;
    return estimate + (value < WIDE_POWERS[estimate] ? 0 : 1);
}
#endif

std::string uint64_text(std::uint64_t value) {
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

}  // namespace

const Coefficient& small_power_of_ten(std::size_t n) {
    static const std::array<Coefficient, SMALL_POWERS> table = [] {
        std::array<Coefficient, SMALL_POWERS> powers;
        powers[0] = 1;
        for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
        return powers;
    }();
    return table[n];
}

Coefficient power_of_ten(std::uint64_t n) {
    if (n < SMALL_POWERS) return small_power_of_ten(n);
    return boost::multiprecision::pow(Coefficient(10), static_cast<unsigned>(n));
}

std::optional<std::uint64_t> as_uint64(const Coefficient& value) {
    const auto& backend = value.backend();
    const unsigned size = backend.size();
    if (size * LIMB_BITS > 64) return std::nullopt;
    std::uint64_t result = 0;
    for (unsigned i = 0; i < size; ++i) {
        result |= static_cast<std::uint64_t>(backend.limbs()[i]) << (i * LIMB_BITS);
    }
    return result;
}

std::size_t digit_count(const Coefficient& value) {
#if defined(__SIZEOF_INT128__)
    if (const std::optional<Wide> wide = as_wide(value)) return wide_digits(*wide);
#endif
    const Coefficient magnitude = boost::multiprecision::abs(value);
    if (magnitude.is_zero()) return 1;
    // 2^msb <= magnitude < 2^(msb+1): the estimate is exact or one short.
    const std::size_t msb = boost::multiprecision::msb(magnitude);
    std::size_t digits =
        static_cast<std::size_t>(static_cast<double>(msb) * 0.30102999566398120) + 1;
    if (magnitude >= power_of_ten(digits)) ++digits;
    return digits;
}

Coefficient round_off_digits(const Coefficient& value, std::uint64_t drop, Rounding mode,
                             bool sticky) {
    if (drop == 0) return value;
    // Fewer digits than dropped places: the value is below half a unit of the result.
    if (drop > digit_count(value)) return 0;
    const auto rounds_up = [&](int against_half, bool odd) {
        return against_half > 0 ||
               (against_half == 0 && (sticky || mode == Rounding::half_up || odd));
    };
#if defined(__SIZEOF_INT128__)
    if (drop <= WIDE_DIGITS) {
        if (const std::optional<Wide> wide = as_wide(value)) {
            const Wide divisor = WIDE_POWERS[drop];
            Wide quotient = *wide / divisor;
            const Wide remainder = *wide % divisor;
            const Wide half = divisor / 2;  // drop >= 1, so the divisor is even
            const int against_half = remainder > half ? 1 : remainder == half ? 0 : -1;
            if (rounds_up(against_half, (quotient & 1) != 0)) ++quotient;
            return signed_wide(quotient, value.sign());
        }
    }
#endif
    Coefficient quotient;
    Coefficient remainder;
    const Coefficient divisor = power_of_ten(drop);
    boost::multiprecision::divide_qr(boost::multiprecision::abs(value), divisor, quotient,
                                     remainder);
    const Coefficient doubled = remainder * 2;
    const int against_half = doubled > divisor ? 1 : doubled == divisor ? 0 : -1;
    if (rounds_up(against_half, boost::multiprecision::bit_test(quotient, 0))) ++quotient;
    if (value.sign() < 0) quotient = -quotient;
    return quotient;
}

std::int64_t strip_trailing_zeros(Coefficient& value, std::int64_t limit) {
    if (value.is_zero() || limit <= 0) return 0;
    std::int64_t removed = 0;
    if (const std::optional<std::uint64_t> small = as_uint64(value)) {
        std::uint64_t magnitude = *small;
        while (removed < limit && magnitude % 10 == 0) {
            magnitude /= 10;
            ++removed;
        }
        if (removed > 0) {
            const int sign = value.sign();
            value = magnitude;
            if (sign < 0) value = -value;
        }
        return removed;
    }
#if defined(__SIZEOF_INT128__)
    if (const std::optional<Wide> wide = as_wide(value)) {
        // Eight zeros at a time while they are there; 128-bit division is slow.
        Wide magnitude = *wide;
        constexpr Wide EIGHT_ZEROS = 100'000'000;
        while (removed + 8 <= limit && magnitude % EIGHT_ZEROS == 0) {
            magnitude /= EIGHT_ZEROS;
            removed += 8;
        }
        while (removed < limit && magnitude % 10 == 0) {
            magnitude /= 10;
            ++removed;
        }
        if (removed > 0) value = signed_wide(magnitude, value.sign());
        return removed;
    }
#endif
    Coefficient quotient;
    Coefficient digit;
    while (removed < limit) {
        boost::multiprecision::divide_qr(value, Coefficient(10), quotient, digit);
        if (!digit.is_zero()) break;
        value = std::move(quotient);
        ++removed;
    }
    return removed;
}

std::optional<ScaledQuotient> divide_scaled_fast(std::uint64_t dividend, std::size_t shift,
                                                 std::uint64_t divisor) {
#if defined(__SIZEOF_INT128__)
    if (wide_digits(dividend) + shift > WIDE_DIGITS) return std::nullopt;
    const Wide scaled = static_cast<Wide>(dividend) * WIDE_POWERS[shift];
    return ScaledQuotient{Coefficient(scaled / divisor), scaled % divisor == 0};
#else
    (void)dividend;
    (void)shift;
    (void)divisor;
    return std::nullopt;
#endif
}

std::string digits_text(const Coefficient& value) {
    if (const std::optional<std::uint64_t> small = as_uint64(value)) return uint64_text(*small);
    // Nineteen digits at a time from the right, each chunk but the first padded with zeros.
    constexpr std::size_t CHUNK = 19;
    std::vector<std::uint64_t> chunks;
    Coefficient rest = boost::multiprecision::abs(value);
    Coefficient quotient;
    Coefficient remainder;
    while (!rest.is_zero()) {
        boost::multiprecision::divide_qr(rest, small_power_of_ten(CHUNK), quotient, remainder);
        chunks.push_back(*as_uint64(remainder));
        rest = std::move(quotient);
    }
    std::string text = uint64_text(chunks.back());
    for (auto chunk = std::next(chunks.rbegin()); chunk != chunks.rend(); ++chunk) {
        const std::string digits = uint64_text(*chunk);
        text.append(CHUNK - digits.size(), '0');
        text += digits;
    }
    return text;
}

}  // namespace kestrova::invoice::magnitude
