// The reference records as the service sends them: alternative member names folded once, texts
// trimmed, and the documented defaults, which depend on a member being absent rather than empty.
#include <gtest/gtest.h>

#include "kestrova/build_config.h"
#include "model/email_config.h"
#include "model/invoice_subject.h"
#include "model/official_email_quota.h"
#include "model/product.h"
#include "model/qr_code.h"
#include "model/sidebar_announcement.h"
#include "model/support_contact.h"
#include "model/tax_region.h"

namespace kestrova::model {
namespace {

using nlohmann::json;

TEST(ProductRecord, DefaultsDependOnAbsenceAndTextsAreTrimmed) {
    const struct {
        const char* name;
        json sent;
        Product expected;
    } cases[] = {
        {"only a name", {{"id", "p1"}, {"name", " 服务费 "}}, {.id = "p1", .name = "服务费"}},
        {"product name when the name is blank",
         {{"id", "p1"}, {"name", " "}, {"product_name", " 维护费 "}},
         {.id = "p1", .name = "维护费"}},
        {"public id wins, empty unit is the default",
         {{"public_id", "pub"}, {"id", "old"}, {"unit", "  "}},
         {.id = "pub"}},
        {"empty defaults stay empty, null ones take the default",
         {{"id", "p"}, {"default_quantity", ""}, {"default_unit_price", nullptr}},
         {.id = "p", .default_quantity = "", .default_unit_price = "0"}},
        {"numbers read as their text",
         {{"id", "p"}, {"unit", "次"}, {"default_quantity", 2}, {"default_unit_price", 99.5}},
         {.id = "p", .unit = "次", .default_quantity = "2", .default_unit_price = "99.5"}},
        {"flags as sent",
         {{"id", "p"},
          {"allow_quantity_edit", true},
          {"allow_price_edit", "false"},
          {"allow_amount_edit", nullptr}},
         {.id = "p",
          .allow_quantity_edit = true,
          .allow_price_edit = false,
          .allow_amount_edit = false}},
        {"no object at all", json::array(), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.sent.get<Product>(), c.expected) << c.name;
}

TEST(CatalogRecords, SubjectsQrCodesRegionsAndAnnouncementsFoldTheirNames) {
    EXPECT_EQ((json{{"public_id", " s1 "}, {"name", "主体"}, {"bank_info_preset", "是"}})
                  .get<InvoiceSubject>(),
              (InvoiceSubject{.id = "s1", .name = "主体", .bank_info_preset = true}));
    EXPECT_EQ(json({{"id", "s2"}}).get<InvoiceSubject>().id, "");  // a subject's id is public_id
    const InvoiceSubject subject{.id = "s3", .name = "主体", .is_default = true};
    EXPECT_EQ(json(subject).get<InvoiceSubject>(), subject);
    EXPECT_EQ((json{{"id", "q1"}, {"scan_url", " https://x/q "}, {"allow_buyer_email_blank", 1}})
                  .get<QrCode>(),
              (QrCode{.id = "q1", .allow_buyer_email_blank = true, .scan_url = "https://x/q"}));
    EXPECT_EQ((json{{"province", " 安徽 "}, {"tax_url", "https://etax/ "}}).get<TaxRegion>(),
              (TaxRegion{.province = "安徽", .tax_url = "https://etax/"}));
    const auto announcement = json{
        {"public_id", "a1"},
        {"title", " 通知 "},
        {"url", "u"},
        {"is_pinned", "1"},
        {"pin_order", "x"}}.get<SidebarAnnouncement>();
    EXPECT_EQ(announcement,
              (SidebarAnnouncement{.id = "a1", .title = "通知", .url = "u", .is_pinned = true}));
    EXPECT_EQ(json({{"id", "a"}, {"public_id", "b"}, {"pin_order", "3"}})
                  .get<SidebarAnnouncement>()
                  .pin_order,
              3);
}

// A contact with blanks, alternative names and missing members: each member is trimmed, the
// first non-empty of its names wins, and an empty one takes this build's default.
TEST(SupportContactRecord, BlanksAndMissingMembersTakeTheConfiguredDefaults) {
    const SupportContact defaults{.qq = build::DEFAULT_SUPPORT_QQ,
                                  .wechat = build::DEFAULT_SUPPORT_WECHAT,
                                  .wechat_qr_url = build::DEFAULT_SUPPORT_WECHAT_QR_URL,
                                  .config_version = "1"};
    EXPECT_EQ(json::object().get<SupportContact>(), defaults);
    EXPECT_EQ(json("not a contact").get<SupportContact>(), defaults);
    EXPECT_EQ(normalize_support_contact({}), defaults);

    const SupportContact read = json{
        {"qq", "  "},
        {"wechat", " "},
        {"wechat_id", " kefu "},
        {"qr_url", " https://x/qr.png "},
        {"version", 4},
        {"note", " 工作日 "},
        {"synced_at", "2026-01-01"}}.get<SupportContact>();
    EXPECT_EQ(read, (SupportContact{.qq = defaults.qq,
                                    .wechat = "kefu",
                                    .wechat_qr_url = "https://x/qr.png",
                                    .config_version = "4",
                                    .note = "工作日",
                                    .updated_at = "2026-01-01"}));
    EXPECT_EQ(json({{"wechat", "a"}, {"wechat_id", "b"}}).get<SupportContact>().wechat, "a");
    // Normalising is idempotent, so the store may normalise on write and on read.
    EXPECT_EQ(normalize_support_contact(read), read);
}

TEST(CloudEmailConfigRecord, ProviderAliasPortTextAndTlsDefault) {
    const CloudEmailConfig official =
        json{{"provider", " 官方邮件代发 "}, {"use_ssl", nullptr}}.get<CloudEmailConfig>();
    EXPECT_EQ(official.provider, OFFICIAL_EMAIL_PROVIDER);
    EXPECT_TRUE(official.use_ssl);
    const CloudEmailConfig own = json{
        {"provider", "qq"},
        {"email_address", " a@qq.com "},
        {"smtp_port", 465},
        {"use_ssl", false},
        {"is_active", true}}.get<CloudEmailConfig>();
    EXPECT_EQ(own, (CloudEmailConfig{.provider = "qq",
                                     .email_address = "a@qq.com",
                                     .smtp_port = "465",
                                     .use_ssl = false,
                                     .is_active = true}));
    EXPECT_TRUE(EmailConfig{.email_provider = " official "}.is_official());
    EXPECT_FALSE(EmailConfig{.email_provider = "qq"}.is_official());
}

TEST(OfficialEmailQuotaRecord, AnAbsentCountStaysAbsentWhereZeroWouldHideIt) {
    EXPECT_EQ(json::object().get<OfficialEmailQuota>(), OfficialEmailQuota{});
    EXPECT_EQ((json{{"remaining_count", 0}, {"pending_delivery_count", "2"}, {"pdf_max_bytes", 5}})
                  .get<OfficialEmailQuota>(),
              (OfficialEmailQuota{
                  .remaining_count = 0, .pending_delivery_count = 2, .pdf_max_bytes = 5}));
    EXPECT_FALSE(json({{"remaining_count", "many"}}).get<OfficialEmailQuota>().remaining_count);
}

}  // namespace
}  // namespace kestrova::model
