#include "invoice/decimal.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kestrova::invoice {
namespace {

Decimal dec(std::string_view text) {
    const std::optional<Decimal> value = Decimal::parse(text);
    if (!value) throw std::invalid_argument(std::string(text));
    return *value;
}

struct ParseCase {
    std::string text;
    std::optional<std::string> plain;  // to_plain_string of the value read, nullopt: not a number
};

TEST(DecimalParse, ReadsExactlyWhatTheDecimalReaderAccepts) {
    const std::vector<ParseCase> cases = {
        {"120.00", "120.00"},
        {"  2.50 ", "2.50"},
        {"\u00a0\u30001.5\t\n", "1.5"},
        {"-0.50", "-0.50"},
        {"+7", "7"},
        {"+.5", "0.5"},
        {"5.", "5"},
        {".5", "0.5"},
        {"007.10", "7.10"},
        {"1E+2", "100"},
        {"1e2", "100"},
        {"1.5e-3", "0.0015"},
        {"1E-7", "0.0000001"},
        {"1E+0002", "100"},
        {"1_000.5", "1000.5"},
        {"_1_", "1"},
        {"1e1_0", "10000000000"},
        {"\uff11\uff12\uff10.\uff15", "120.5"},  // full-width digits
        {"\u0663", "3"},                         // Arabic-Indic three
        {"1E\u0663", "1000"},
        {"00.00", "0.00"},
        {"-0", "0"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"_", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"1e", std::nullopt},
        {"1e+", std::nullopt},
        {"1e1.5", std::nullopt},
        {"-.e1", std::nullopt},
        {"+-1", std::nullopt},
        {"- 1", std::nullopt},
        {"1 2", std::nullopt},
        {"_\u00a01", std::nullopt},
        {"1,000", std::nullopt},
        {"0x10", std::nullopt},
        {"abc", std::nullopt},
        {"\uff21", std::nullopt},  // full-width A
        {"\xff"
         "1",
         std::nullopt},  // not UTF-8
        {"1\xc2", std::nullopt},
        // Not finite numbers: the reader accepts them, the client treats them as text.
        {"NaN", std::nullopt},
        {"-nan", std::nullopt},
        {"sNaN12", std::nullopt},
        {"Infinity", std::nullopt},
        {"-inf", std::nullopt},
        // Absurd sizes.
        {"1E+999999999", std::nullopt},
        {"1e-99999999999999999999999999", std::nullopt},
        {"0E+999999999", std::nullopt},
        {"1E+1001", std::nullopt},
        {"1E+1000", std::string("1").append(1000, '0')},
        {std::string(1000, '9'), std::string(1000, '9')},
        {std::string(1001, '9'), std::nullopt},
        {std::string("0.000").append(1001, '1'), std::nullopt},
    };
    for (const ParseCase& c : cases) {
        const std::optional<Decimal> value = Decimal::parse(c.text);
        if (!c.plain) {
            EXPECT_FALSE(value.has_value()) << c.text;
        } else {
            ASSERT_TRUE(value.has_value()) << c.text;
            EXPECT_EQ(value->to_plain_string(), *c.plain) << c.text;
        }
    }
}

TEST(DecimalParse, HugeExponentTextIsRejectedQuickly) {
    // Millions of exponent digits neither overflow nor build a giant coefficient.
    const std::string text = std::string("1E+").append(2'000'000, '9');
    EXPECT_FALSE(Decimal::parse(text).has_value());
    EXPECT_FALSE(Decimal::parse(std::string("1E-").append(2'000'000, '9')).has_value());
    EXPECT_EQ(Decimal::parse(std::string("1E+").append(2'000'000, '0') + "2")->to_plain_string(),
              "100");
}

TEST(DecimalParse, JsonValuesReadByTheirText) {
    EXPECT_EQ(decimal_or_none(nlohmann::json("88.50"))->to_plain_string(), "88.50");
    EXPECT_EQ(decimal_or_none(nlohmann::json(120))->to_plain_string(), "120");
    EXPECT_EQ(decimal_or_none(nlohmann::json(88.5))->to_plain_string(), "88.5");
    EXPECT_FALSE(decimal_or_none(nlohmann::json()).has_value());
    EXPECT_FALSE(decimal_or_none(nlohmann::json(true)).has_value());
    EXPECT_FALSE(decimal_or_none(nlohmann::json::array({1})).has_value());
}

TEST(DecimalCompare, ComparesByNumber) {
    EXPECT_EQ(dec("120.00"), dec("120"));
    EXPECT_EQ(dec("1E+2"), dec("100.0"));
    EXPECT_EQ(dec("-0.00"), dec("0"));
    EXPECT_LT(dec("0.99"), dec("1"));
    EXPECT_LT(dec("-2"), dec("-1.5"));
    EXPECT_GT(dec("0.000001"), Decimal(0));
    EXPECT_LT(dec("-0.000001"), Decimal(0));
    EXPECT_GT(dec("10"), dec("9.999999999999999999999999999999"));
    EXPECT_LT(dec("1E-1000"), dec("1E+1000"));
    EXPECT_GT(dec("-1E-1000"), dec("-1E+1000"));
    EXPECT_NE(dec("0.1"), dec("0.10000000000000000000000000000000001"));
}

TEST(DecimalArithmetic, AddSubtractMultiplyAreExact) {
    EXPECT_EQ((dec("0.1") + dec("0.2")).to_plain_string(), "0.3");
    EXPECT_EQ((dec("1E+2") + dec("0.01")).to_plain_string(), "100.01");
    EXPECT_EQ((dec("1") - dec("1.00")).to_plain_string(), "0.00");
    EXPECT_EQ((dec("160") * dec("0.324063")).to_plain_string(), "51.850080");
    EXPECT_EQ((dec("-1.5") * dec("2")).to_plain_string(), "-3.0");
    EXPECT_EQ((dec("123456789012345678901234567890") * dec("10")).to_plain_string(),
              "1234567890123456789012345678900");
}

struct DivideCase {
    const char* a;
    const char* b;
    const char* quotient;  // plain string of the quotient at 28 digits
};

TEST(DecimalArithmetic, DivisionRoundsHalfEvenAtWorkingPrecision) {
    const std::vector<DivideCase> cases = {
        {"100", "3", "33.33333333333333333333333333"},
        {"2", "3", "0.6666666666666666666666666667"},
        {"100.00", "2", "50.00"},
        {"120.00", "2", "60.00"},
        {"1", "8", "0.125"},
        {"51.85", "160", "0.3240625"},
        {"-1", "3", "-0.3333333333333333333333333333"},
        {"1", "-7", "-0.1428571428571428571428571429"},
        {"0", "5", "0"},
        {"1E+30", "1", "1000000000000000000000000000000"},
        // 28 digits followed by exactly 5: the tie goes to the even neighbour.
        {"12345678901234567890123456785", "10", "1234567890123456789012345678"},
        {"12345678901234567890123456795", "10", "1234567890123456789012345680"},
        {"24691357802469135780246913571", "2", "12345678901234567890123456790"},
        // A tie in the kept digits with a remainder left over is no tie.
        {"37037036703703703670370370355", "3", "12345678901234567890123456780"},
        {"37037036703703703670370370356", "3", "12345678901234567890123456790"},
    };
    for (const DivideCase& c : cases) {
        const std::optional<Decimal> quotient = Decimal::divide(dec(c.a), dec(c.b));
        ASSERT_TRUE(quotient.has_value());
        EXPECT_EQ(*quotient, dec(c.quotient))
            << c.a << " / " << c.b << " = " << quotient->to_plain_string();
    }
    EXPECT_FALSE(Decimal::divide(dec("1"), dec("0.00")).has_value());
}

struct QuantizeCase {
    const char* value;
    std::int64_t exponent;
    const char* half_up;
    const char* half_even;
};

TEST(DecimalQuantize, HalfUpAndHalfEvenDifferOnlyOnExactTies) {
    const std::vector<QuantizeCase> cases = {
        {"2.505", -2, "2.51", "2.50"},
        {"0.125", -2, "0.13", "0.12"},
        {"0.135", -2, "0.14", "0.14"},
        {"2.5051", -2, "2.51", "2.51"},
        {"2.5049", -2, "2.50", "2.50"},
        {"-2.505", -2, "-2.51", "-2.50"},
        {"-0.125", -2, "-0.13", "-0.12"},
        {"0.3240625", -6, "0.324063", "0.324062"},
        {"0.3240635", -6, "0.324064", "0.324064"},
        {"33.3333333", -6, "33.333333", "33.333333"},
        {"0.5", 0, "1", "0"},
        {"1.5", 0, "2", "2"},
        {"2.5", 0, "3", "2"},
        {"25", 1, "30", "20"},
        {"35", 1, "40", "40"},
        {"0.005", -2, "0.01", "0.00"},
        {"0.0049999", -2, "0.00", "0.00"},
        {"1E-1000", -2, "0.00", "0.00"},
        {"5E-3", -2, "0.01", "0.00"},
        {"120", -2, "120.00", "120.00"},
        {"1E+2", -2, "100.00", "100.00"},
        {"99.995", -2, "100.00", "100.00"},
        {"99999999999999999999999999.995", -2, "100000000000000000000000000.00",
         "100000000000000000000000000.00"},
    };
    for (const QuantizeCase& c : cases) {
        EXPECT_EQ(dec(c.value).quantize(c.exponent, Rounding::half_up).to_plain_string(), c.half_up)
            << c.value;
        EXPECT_EQ(dec(c.value).quantize(c.exponent, Rounding::half_even).to_plain_string(),
                  c.half_even)
            << c.value;
    }
    EXPECT_EQ(dec("2.505").quantize(dec("0.01"), Rounding::half_even).to_plain_string(), "2.50");
}

TEST(DecimalQuantize, TiesAtEveryDigitPosition) {
    // x.5 at every position from the 1st to the 30th place: half up always rounds away, half even
    // only when the kept digit is odd.
    for (std::size_t places = 0; places < 30; ++places) {
        for (const char kept : {'2', '3'}) {
            const std::string prefix = places == 0
                                           ? std::string(1, kept)
                                           : std::string("0.").append(places - 1, '0') + kept;
            const std::string tie = (places == 0 ? prefix + "." : prefix) + "5";
            const std::string bumped = places == 0 ? std::string(1, static_cast<char>(kept + 1))
                                                   : std::string("0.").append(places - 1, '0') +
                                                         static_cast<char>(kept + 1);
            const Decimal value = dec(tie);
            const auto exponent = -static_cast<std::int64_t>(places);
            EXPECT_EQ(value.quantize(exponent, Rounding::half_up), dec(bumped)) << tie;
            EXPECT_EQ(value.quantize(exponent, Rounding::half_even),
                      dec(kept == '3' ? bumped : prefix))
                << tie;
        }
    }
}

TEST(DecimalPrecision, RoundsToSignificantDigits) {
    EXPECT_EQ(dec("1.23456789012345678901234567891").round_to_precision(),
              dec("1.234567890123456789012345679"));
    EXPECT_EQ(dec("9999999999999999999999999999.5").round_to_precision(), dec("1E+28"));
    EXPECT_EQ(dec("0.00000000000000000000000000000000012345").round_to_precision(3),
              dec("1.23E-34"));
    EXPECT_EQ(dec("120.00").round_to_precision().to_plain_string(), "120.00");
}

TEST(DecimalPrecision, DigitCountsAtEveryPowerOfTen) {
    // 10^k - 1 and 10^k straddle each digit-count boundary, past 64 and 128 bits.
    for (std::size_t k = 1; k <= 60; ++k) {
        const Decimal nines = dec(std::string(k, '9'));
        const Decimal power = dec(std::string("1").append(k, '0'));
        EXPECT_LT(nines, power) << k;
        EXPECT_EQ(nines.round_to_precision(), k <= 28 ? nines : power) << k;
        EXPECT_EQ(power.round_to_precision().to_display_string(), std::string("1").append(k, '0'))
            << k;
        EXPECT_EQ((power * dec("0.5")).to_display_string(), std::string("5").append(k - 1, '0'))
            << k;
    }
}

TEST(DecimalDisplay, PlainAndDisplayForms) {
    EXPECT_EQ(dec("120.00").to_display_string(), "120");
    EXPECT_EQ(dec("88.50").to_display_string(), "88.5");
    EXPECT_EQ(dec("1E+2").to_display_string(), "100");
    EXPECT_EQ(dec("1E-7").to_display_string(), "0.0000001");
    EXPECT_EQ(dec("-0.00").to_display_string(), "0");
    EXPECT_EQ(dec("-0.50").to_display_string(), "-0.5");
    EXPECT_EQ(dec("0E+5").to_plain_string(), "0");
    EXPECT_EQ(dec("0.000").to_plain_string(), "0.000");
    EXPECT_EQ(dec("123456789012345678901234567890.1200").to_display_string(),
              "123456789012345678901234567890.12");
    EXPECT_EQ(dec(std::string("1").append(40, '0')).to_display_string(),
              std::string("1").append(40, '0'));
}

}  // namespace
}  // namespace kestrova::invoice
