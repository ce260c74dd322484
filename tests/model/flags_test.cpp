#include "model/flags.h"

#include <gtest/gtest.h>

#include "model/email_config.h"
#include "model/invoice_subject.h"
#include "model/invoice_task.h"
#include "model/product.h"
#include "model/qr_code.h"
#include "model/sidebar_announcement.h"

namespace kestrova::model {
namespace {

using nlohmann::json;

TEST(Flags, TruthyReadsTheServicesYesAndNoWords) {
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
        {"false", false},
        {"False", false},
        {"yes please", false},
        {json::array({1}), false},
        {json::object({{"a", 1}}), false},
    };
    for (const auto& c : cases) EXPECT_EQ(truthy(c.value), c.expected) << c.value.dump();
}

// Every flag of every record is read by the one rule; only what an absent (or null) flag means
// differs, as each record documents.
TEST(Flags, EveryRecordReadsItsFlagsByTheOneRule) {
    struct Case {
        const char* flag;
        bool (*read)(const json&);
        bool when_absent;
        bool when_null;
    };
    const Case cases[] = {
        {"allow_quantity_edit", [](const json& j) { return j.get<Product>().allow_quantity_edit; },
         false, false},
        {"allow_price_edit", [](const json& j) { return j.get<Product>().allow_price_edit; }, true,
         false},
        {"allow_amount_edit", [](const json& j) { return j.get<Product>().allow_amount_edit; },
         true, false},
        {"allow_buyer_email_blank",
         [](const json& j) { return j.get<QrCode>().allow_buyer_email_blank; }, false, false},
        {"bank_info_preset", [](const json& j) { return j.get<InvoiceSubject>().bank_info_preset; },
         false, false},
        {"is_default", [](const json& j) { return j.get<InvoiceSubject>().is_default; }, false,
         false},
        {"is_pinned", [](const json& j) { return j.get<SidebarAnnouncement>().is_pinned; }, false,
         false},
        {"use_ssl", [](const json& j) { return j.get<CloudEmailConfig>().use_ssl; }, true, true},
        {"is_active", [](const json& j) { return j.get<CloudEmailConfig>().is_active; }, false,
         false},
        {"need_reconcile", [](const json& j) { return j.get<TaskEventFeed>().need_reconcile; },
         false, false},
    };
    const struct {
        json value;
        bool expected;
    } values[] = {{true, true},   {false, false}, {"false", false}, {"0", false}, {"否", false},
                  {"true", true}, {"是", true},   {1, true},        {0, false},   {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        EXPECT_EQ(c.read(json::object()), c.when_absent);
        EXPECT_EQ(c.read(json{{c.flag, nullptr}}), c.when_null);
        for (const auto& v : values)
            EXPECT_EQ(c.read(json{{c.flag, v.value}}), v.expected) << v.value.dump();
    }
    // The subject embedded in a task reads its flag the same way.
    const auto task_preset = [](const json& flag) {
        return json{{"invoice_subject", {{"bank_info_preset", flag}}}}
            .get<InvoiceTask>()
            .invoice_subject_bank_info_preset;
    };
    EXPECT_FALSE(task_preset("false"));
    EXPECT_TRUE(task_preset("是"));
}

}  // namespace
}  // namespace kestrova::model
