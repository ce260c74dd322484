#include "store/store_values.h"

#include <gtest/gtest.h>

namespace kestrova::store {
namespace {

using nlohmann::json;

TEST(StoreValues, Truthy) {
    const struct {
        json value;
        bool expected;
    } cases[] = {
        {"是", true},
        {"  YES ", true},
        {"On", true},
        {1, true},
        {true, true},
        {"1", true},
        {"true", true},
        {2.5, true},
        {-1, true},
        {"否", false},
        {"0", false},
        {"", false},
        {0, false},
        {false, false},
        {json(), false},
        {"no", false},
        {0.0, false},
        {"yes please", false},
        {json::array({1}), false},
    };
    for (const auto& c : cases) EXPECT_EQ(truthy(c.value), c.expected) << c.value.dump();
}

TEST(StoreValues, InvoiceSubjectIdFromPayload) {
    const struct {
        json payload;
        std::string expected;
    } cases[] = {
        {{{"invoice_subject", {{"id", " subj-1 "}, {"public_id", "pub-1"}}}}, "subj-1"},
        {{{"invoice_subject", {{"public_id", "pub-1"}}}}, "pub-1"},
        {{{"invoice_subject", {{"id", ""}, {"public_id", "pub-2"}}}}, "pub-2"},
        {{{"invoice_subject", {{"id", 42}}}}, "42"},
        {{{"invoice_subject", "subj-1"}}, ""},
        {{{"invoice_subject", nullptr}}, ""},
        {json::object(), ""},
        {json::array(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(invoice_subject_id_from_payload(c.payload), c.expected) << c.payload.dump();
}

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
