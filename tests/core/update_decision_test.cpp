#include "core/update_decision.h"

#include <gtest/gtest.h>

namespace kestrova::core {
namespace {

struct DecisionCase {
    const char* name;
    const char* current;
    const char* answer;
    bool available;
    bool required;
};

class UpdateDecisionCases : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(UpdateDecisionCases, AvailableAndRequired) {
    const DecisionCase& c = GetParam();
    const auto d = build_startup_update_decision(c.current, nlohmann::json::parse(c.answer));
    EXPECT_EQ(d.available, c.available);
    EXPECT_EQ(d.required, c.required);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateDecisionCases,
    ::testing::Values(
        DecisionCase{"same", "0.2.75",
                     R"({"latest_version":"0.2.75","minimum_supported_version":"0.2.75"})", false,
                     false},
        DecisionCase{"newer_optional", "0.2.75",
                     R"({"latest_version":"9.9.9","minimum_supported_version":"0.2.75"})", true,
                     false},
        DecisionCase{"minimum_above", "0.2.75",
                     R"({"latest_version":"9.9.9","minimum_supported_version":"9.9.9"})", true,
                     true},
        DecisionCase{
            "forced_newer", "0.2.10",
            R"({"latest_version":"0.2.11","minimum_supported_version":"0.2.6","force_update":true})",
            true, true},
        DecisionCase{
            "forced_not_newer", "0.2.11",
            R"({"latest_version":"0.2.11","minimum_supported_version":"0.2.6","force_update":true})",
            false, false},
        DecisionCase{"minimum_between", "0.2.10",
                     R"({"latest_version":"0.2.12","minimum_supported_version":"0.2.11"})", true,
                     true},
        DecisionCase{"minimum_above_latest_not_newer", "0.2.10",
                     R"({"latest_version":"0.2.10","minimum_supported_version":"0.2.11"})", true,
                     true},
        DecisionCase{"empty_answer", "0.2.75", R"({})", false, false},
        DecisionCase{
            "nulls", "0.2.75",
            R"({"latest_version":null,"minimum_supported_version":null,"force_update":null})",
            false, false}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(UpdateDecision, PassesFieldsThroughTrimmedWithDefaults) {
    const auto d = build_startup_update_decision("0.2.0", nlohmann::json::parse(R"({
        "latest_version":" 0.2.1 ","minimum_supported_version":"0.2.0","download_url":" https://d/x.exe ",
        "manifest_url":"https://m/manifest.json","package_type":"full","sha256":"abc","size":1234})"));
    EXPECT_TRUE(d.available);
    EXPECT_FALSE(d.required);
    EXPECT_EQ(d.latest_version, "0.2.1");
    EXPECT_EQ(d.download_url, "https://d/x.exe");
    EXPECT_EQ(d.manifest_url, "https://m/manifest.json");
    EXPECT_EQ(d.full_manifest_url, "https://m/manifest.json");  // falls back to the manifest
    EXPECT_EQ(d.package_type, "full");
    EXPECT_EQ(d.sha256, "abc");
    EXPECT_EQ(d.size, 1234);
    EXPECT_EQ(d.support_url, "https://support.kestrova.cn/");
    EXPECT_FALSE(d.force_full_repair);
}

TEST(UpdateDecision, SizeThatIsNotAWholeNumberIsZero) {
    for (const char* size : {R"("bad")", "12.5", "null", R"("")"}) {
        const auto answer =
            nlohmann::json::parse(std::string(R"({"latest_version":"0.2.1","size":)") + size + "}");
        const auto d = build_startup_update_decision("0.2.0", answer);
        EXPECT_TRUE(d.available);
        EXPECT_EQ(d.size, 0) << size;
    }
}

}  // namespace
}  // namespace kestrova::core
