#include <gtest/gtest.h>

#include "cdp/download_namer.h"
#include "cdp/locator.h"
#include "cdp/page_scripts.h"

namespace kestrova::cdp {
namespace {

TEST(SafeDownloadName, KeepsOnlyAPlainFileName) {
    struct Case {
        const char* suggested;
        const char* expected;
    };
    for (const auto& c :
         {Case{"测试购方_2634.pdf", "测试购方_2634.pdf"}, Case{"../../etc/passwd", "passwd"},
          Case{"C:\\Windows\\evil.pdf", "evil.pdf"}, Case{"a<b>:c?.pdf", "abc.pdf"},
          Case{"", "download"}, Case{"..", "download"}, Case{" dir/ ", "download"}}) {
        EXPECT_EQ(safe_download_name(c.suggested), c.expected) << c.suggested;
    }
}

TEST(Locator, DescribesItselfForMessagesAndSerialisesForThePage) {
    EXPECT_EQ(Locator::text_contains("发票业务").describe(), "text contains \"发票业务\"");
    EXPECT_EQ(Locator::attribute_equals("placeholder", "请输入").describe(),
              "attribute placeholder=\"请输入\"");
    const nlohmann::json json = Locator::attribute_equals("maxlength", "20");
    EXPECT_EQ(json,
              nlohmann::json({{"kind", "attribute"}, {"value", "20"}, {"name", "maxlength"}}));
}

TEST(PageScripts, HelperModuleIsEmbeddedWhole) {
    const auto source = dom_helpers_source();
    EXPECT_EQ(source.substr(0, 2), "//");
    EXPECT_NE(source.find("function isVisible"), std::string_view::npos);
    EXPECT_EQ(source.substr(source.size() - 3), "})\n");
}

TEST(PageScripts, CallsAreShortAndTheGlobalNameFollowsTheSources) {
    const PageHelpers plain;
    const PageHelpers with_module(
        std::vector<PageModule>{{"site", "(function (K) { return {}; })"}});
    const PageHelpers changed_module(
        std::vector<PageModule>{{"site", "(function (K) { return {a: 1}; })"}});
    EXPECT_EQ(plain.global_name().rfind("__kestrova_", 0), 0U);
    EXPECT_NE(plain.global_name(), with_module.global_name());
    EXPECT_NE(with_module.global_name(), changed_module.global_name());
    EXPECT_EQ(with_module.global_name(), PageHelpers(with_module.modules()).global_name());

    // The whole helper source travels only in the installer.
    const auto call = with_module.call_expression("return args[0];", {"引号\"与'"});
    EXPECT_LT(call.size(), 300U);
    EXPECT_NE(call.find(R"("引号\"与'")"), std::string::npos);
    EXPECT_LT(with_module.call_function("return 1;").size(), 200U);
    EXPECT_NE(with_module.installer().find("function isVisible"), std::string::npos);
    EXPECT_NE(with_module.installer().find("M[\"site\"]"), std::string::npos);
    EXPECT_TRUE(reports_missing_helpers("Error: KESTROVA_NO_HELPERS\n    at <anonymous>:3:15"));
    EXPECT_FALSE(reports_missing_helpers("Error: something else"));
}

}  // namespace
}  // namespace kestrova::cdp
