#include "invoice/decimal_display.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kestrova::invoice {
namespace {

TEST(DecimalDisplayText, TrailingZerosGoTextStaysText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1.0000", "1"},
        {"1.5000", "1.5"},
        {"0.2500", "0.25"},
        {"  2.50  ", "2.5"},
        {"12.340", "12.34"},
        {"-0.50", "-0.5"},
        {"100", "100"},
        {"1E+2", "100"},
        {"0.000001", "0.000001"},
        {"1E-7", "0.0000001"},
        {"88.50", "88.5"},
        {"120.00", "120"},
        {"0.00", "0"},
        {"-0.00", "0"},
        {"50.50", "50.5"},
        {"abc", "abc"},
        {"1,000", "1,000"},
        {" 1,000 ", "1,000"},
        {"NaN", "NaN"},
        {"Infinity", "Infinity"},
        {"1E+999999999", "1E+999999999"},
        {"", ""},
        {"   ", ""},
        {"\u3000\uff18\uff18.\uff15\uff10", "88.5"},
        {"1_000", "1000"},
        {"\u00a0abc\u00a0", "abc"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(format_decimal_display(input), expected) << input;
        EXPECT_EQ(format_quantity_display(input), expected) << input;
    }
}

TEST(DecimalDisplayText, AnyJsonValue) {
    EXPECT_EQ(format_decimal_display(nlohmann::json("88.50")), "88.5");
    EXPECT_EQ(format_decimal_display(nlohmann::json(120)), "120");
    EXPECT_EQ(format_decimal_display(nlohmann::json(120.0)), "120");
    EXPECT_EQ(format_decimal_display(nlohmann::json(50.5)), "50.5");
    EXPECT_EQ(format_decimal_display(nlohmann::json()), "");
    EXPECT_EQ(format_quantity_display(nlohmann::json(" 2.000 ")), "2");
    EXPECT_EQ(format_quantity_display(nlohmann::json(true)), "True");
}

}  // namespace
}  // namespace kestrova::invoice
