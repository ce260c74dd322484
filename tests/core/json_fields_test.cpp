#include "core/json_fields.h"

#include <string>

#include <gtest/gtest.h>

#include "core/json_depth.h"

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

// One rule for every reader, whichever JSON flavour it holds.
TEST(JsonFields, TruthinessIsOneRuleForBothJsonFlavours) {
    const std::pair<const char*, bool> cases[] = {
        {"null", false}, {"false", false}, {"true", true},  {"0", false},        {"0.0", false},
        {"-1", true},    {"0.5", true},    {"\"\"", false}, {"\"0\"", true},     {"\"x\"", true},
        {"[]", false},   {"[0]", true},    {"{}", false},   {"{\"a\":0}", true},
    };
    for (const auto& [text, truth] : cases) {
        EXPECT_EQ(json_truthy(nlohmann::json::parse(text)), truth) << text;
        EXPECT_EQ(json_truthy(nlohmann::ordered_json::parse(text)), truth) << text;
        EXPECT_EQ(bool_field(nlohmann::json::parse(std::string("{\"k\":") + text + "}"), "k"),
                  truth)
            << text;
    }
}

TEST(JsonFields, DumpWritesChineseAsItselfAndReplacesBrokenUtf8) {
    nlohmann::ordered_json ordered = {{"z", "张三"}, {"a", 1}};
    EXPECT_EQ(dump_json(ordered), "{\"z\":\"张三\",\"a\":1}");
    const nlohmann::json broken = std::string(
        "a\xFF"
        "b");
    EXPECT_EQ(dump_json(broken),
              "\"a\xEF\xBF\xBD"
              "b\"");
}

std::string nested_lists(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// A 24 KB document of nested lists: refused by the bounded parse, and a value built that deep by
// other means has no text form instead of overflowing the stack.
TEST(JsonDepth, DeepDocumentsNeverReachARecursiveWriter) {
    const std::string deep = nested_lists(12 * 1024);
    EXPECT_TRUE(parse_bounded_json(deep).is_discarded());
    EXPECT_TRUE(parse_bounded_json(nested_lists(65)).is_discarded());
    EXPECT_EQ(parse_bounded_json(nested_lists(64)), nlohmann::json::parse(nested_lists(64)));
    EXPECT_EQ(parse_bounded_json(R"({"a": [1]})"), nlohmann::json::parse(R"({"a": [1]})"));
    EXPECT_TRUE(parse_bounded_json("{").is_discarded());

    nlohmann::json value = nlohmann::json::array();
    for (int i = 0; i < 100000; ++i) value = nlohmann::json::array({std::move(value)});
    EXPECT_TRUE(json_nesting_exceeds(value));
    EXPECT_EQ(json_text(value), "");
    const nlohmann::json record = {{"note", std::move(value)}};
    EXPECT_EQ(text_field(record, "note"), "");
    EXPECT_EQ(json_text(nlohmann::json::parse(nested_lists(3))), "[[[]]]");
}

// The bounded reader builds what json::parse builds, and says why it built nothing.
TEST(JsonDepth, BoundedReadingMatchesTheLibrarysParse) {
    const char* same[] = {
        R"({"a": 1, "b": [true, null, -2, 18446744073709551615, 1.5e3, "张三"], "c": {}})",
        R"({"k": 1, "k": 2})",
        R"([[], {}, [[{"x": []}]]])",
        "42",
        "\"text\"",
    };
    for (const char* text : same) {
        const BoundedJson read = read_bounded_json(text);
        EXPECT_EQ(read.outcome, JsonReadOutcome::ok) << text;
        EXPECT_EQ(read.value, nlohmann::json::parse(text)) << text;
        EXPECT_EQ(read.value.dump(), nlohmann::json::parse(text).dump()) << text;
    }
    const std::pair<std::string, JsonReadOutcome> refused[] = {
        {"", JsonReadOutcome::invalid},
        {"{\"a\": ", JsonReadOutcome::invalid},
        {"[1, 2", JsonReadOutcome::invalid},
        {"[1] 2", JsonReadOutcome::invalid},
        {nested_lists(65), JsonReadOutcome::too_deep},
        {std::string(1 << 20, '['), JsonReadOutcome::too_deep},
        {R"({"a": )" + nested_lists(64) + "}", JsonReadOutcome::too_deep},
    };
    for (const auto& [text, outcome] : refused) {
        const BoundedJson read = read_bounded_json(text);
        EXPECT_EQ(read.outcome, outcome) << text.substr(0, 40);
        EXPECT_TRUE(read.value.is_discarded()) << text.substr(0, 40);
    }
}

}  // namespace
}  // namespace kestrova::core
