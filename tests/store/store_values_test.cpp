#include "store/store_values.h"

#include <gtest/gtest.h>

namespace kestrova::store {
namespace {

TEST(StoreValues, ErrorTextsAreCutTo1000Characters) {
    EXPECT_EQ(cut_error_text("短错误"), "短错误");
    const std::string long_text(1500, 'e');
    EXPECT_EQ(cut_error_text(long_text), std::string(1000, 'e'));
    std::string chinese;
    for (int i = 0; i < 1200; ++i) chinese += "错";
    const std::string cut = cut_error_text(chinese);
    EXPECT_EQ(cut.size(), 3000U);  // 1000 characters of 3 bytes, never a split character
}

}  // namespace
}  // namespace kestrova::store
