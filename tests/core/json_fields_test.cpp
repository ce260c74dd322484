#include "core/json_fields.h"

#include <gtest/gtest.h>

namespace kestrova::core {
namespace {

TEST(JsonFields, TextFieldReadsLooseValues) {
    const auto obj = nlohmann::json::parse(R"({"a":" x ","n":5,"f":1.5,"z":null,"b":true})");
    EXPECT_EQ(text_field(obj, "a"), "x");
    EXPECT_EQ(text_field(obj, "n"), "5");
    EXPECT_EQ(text_field(obj, "f"), "1.5");
    EXPECT_EQ(text_field(obj, "z"), "");
    EXPECT_EQ(text_field(obj, "missing"), "");
    EXPECT_EQ(text_field(obj, "b"), "True");
    EXPECT_EQ(text_field(nlohmann::json::array(), "a"), "");
}

TEST(JsonFields, IntegerFieldFallsBackOnAnythingElse) {
    const auto obj = nlohmann::json::parse(R"({"i":12,"s":"34","bad":"bad","f":1.5})");
    EXPECT_EQ(integer_field(obj, "i", 0), 12);
    EXPECT_EQ(integer_field(obj, "s", 0), 34);
    EXPECT_EQ(integer_field(obj, "bad", 0), 0);
    EXPECT_EQ(integer_field(obj, "f", -1), -1);
    EXPECT_EQ(integer_field(obj, "missing", 7), 7);
}

TEST(JsonFields, BoolFieldFollowsTruthOfTheValue) {
    const auto obj =
        nlohmann::json::parse(R"({"t":true,"f":false,"one":1,"zero":0,"s":"x","e":""})");
    EXPECT_TRUE(bool_field(obj, "t"));
    EXPECT_FALSE(bool_field(obj, "f"));
    EXPECT_TRUE(bool_field(obj, "one"));
    EXPECT_FALSE(bool_field(obj, "zero"));
    EXPECT_TRUE(bool_field(obj, "s"));
    EXPECT_FALSE(bool_field(obj, "e"));
    EXPECT_FALSE(bool_field(obj, "missing"));
}

}  // namespace
}  // namespace kestrova::core
