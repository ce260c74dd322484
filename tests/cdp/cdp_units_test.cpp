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
    EXPECT_NE(with_dom_helpers("return 1;").find("return 1;"), std::string::npos);
}

}  // namespace
}  // namespace kestrova::cdp
