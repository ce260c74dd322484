#include "core/form_encoding.h"

#include <gtest/gtest.h>

namespace kestrova::core {
namespace {

TEST(FormEncode, Utf8PercentEscapesAndPlusForSpace) {
    const std::pair<const char*, const char*> cases[] = {
        {"s1", "s1"},
        {"a b", "a+b"},
        {"张三", "%E5%BC%A0%E4%B8%89"},
        {"a&b=c+d/e?f#g%", "a%26b%3Dc%2Bd%2Fe%3Ff%23g%25"},
        {"1-0_x.y~z", "1-0_x.y~z"},
        {"", ""},
    };
    for (const auto& [text, encoded] : cases) EXPECT_EQ(form_encode(text), encoded) << text;
}

}  // namespace
}  // namespace kestrova::core
