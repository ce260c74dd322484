#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "ui/logic/support_contact.h"
#include "ui/memory_settings.h"

namespace kestrova::ui {
namespace {

TEST(SupportContactTest, EmptyRecordGivesTheDefaults) {
    EXPECT_EQ(support_contact_line(SupportContact{}),
              std::string("客服QQ：") + DEFAULT_SUPPORT_QQ + "    微信号：" + DEFAULT_SUPPORT_WECHAT);
    const auto contact = normalize_support_contact(SupportContact{});
    EXPECT_EQ(contact.wechat_qr_url, DEFAULT_SUPPORT_WECHAT_QR_URL);
    EXPECT_EQ(contact.config_version, "1");
    EXPECT_EQ(contact.note, "");
}

TEST(SupportContactTest, TrimmedAndBlankValuesTakeTheDefaults) {
    const auto contact = normalize_support_contact(
        {" 12345 ", "  ", "", " 7 ", " 工作日 9:00-18:00 ", " 2026-01-01T00:00:00+00:00 "});
    EXPECT_EQ(contact.qq, "12345");
    EXPECT_EQ(contact.wechat, DEFAULT_SUPPORT_WECHAT);
    EXPECT_EQ(contact.wechat_qr_url, DEFAULT_SUPPORT_WECHAT_QR_URL);
    EXPECT_EQ(contact.config_version, "7");
    EXPECT_EQ(contact.note, "工作日 9:00-18:00");
    EXPECT_EQ(contact.updated_at, "2026-01-01T00:00:00+00:00");
}

TEST(SupportContactTest, StoredContactReadsBackNormalised) {
    testing::MemorySettings settings;
    save_support_contact(settings, {"", "wx", "", "", "备注", ""}, "2026-02-02T00:00:00+00:00");
    EXPECT_EQ(settings.values["support_qq"], DEFAULT_SUPPORT_QQ);
    EXPECT_EQ(settings.values["support_synced_at"], "2026-02-02T00:00:00+00:00");
    settings.values["support_wechat"] = " ";
    const auto contact = current_support_contact(settings);
    EXPECT_EQ(contact.wechat, DEFAULT_SUPPORT_WECHAT);
    EXPECT_EQ(contact.note, "备注");
}

TEST(SupportContactTest, DownloadAddressCarriesTheVersionLast) {
    SupportContact contact{"", "", "https://x.cn/q.png?old=1&v=1", "8", "", ""};
    EXPECT_EQ(support_contact_qr_download_url(contact), "https://x.cn/q.png?old=1&v=8");
    contact.wechat_qr_url = "https://x.cn/q.png?v=1&name=a%20b&blank=&v=2#top";
    EXPECT_EQ(support_contact_qr_download_url(contact), "https://x.cn/q.png?name=a+b&blank=&v=8#top");
    contact.wechat_qr_url = "https://x.cn/q.png";
    contact.config_version = "2 beta";
    EXPECT_EQ(support_contact_qr_download_url(contact), "https://x.cn/q.png?v=2+beta");
    contact.config_version = "";
    EXPECT_EQ(support_contact_qr_download_url(contact), "https://x.cn/q.png");
}

TEST(SupportContactTest, RefreshWhenMissingOrAddressOrVersionChanged) {
    test::TempDir dir;
    testing::MemorySettings settings;
    SupportContact contact{"1", "w", "https://x.cn/q.png", "2", "", ""};
    EXPECT_TRUE(support_contact_qr_needs_refresh(settings, contact, dir.path()));
    SupportContact no_address = contact;
    no_address.wechat_qr_url = "";
    EXPECT_FALSE(support_contact_qr_needs_refresh(settings, no_address, dir.path()));

    std::filesystem::create_directories(dir.path() / "support");
    test::write_file(support_contact_qr_cache_path(dir.path()), "png");
    record_support_contact_qr_cache(settings, contact);
    EXPECT_FALSE(support_contact_qr_needs_refresh(settings, contact, dir.path()));
    contact.config_version = "3";
    EXPECT_TRUE(support_contact_qr_needs_refresh(settings, contact, dir.path()));
    contact.config_version = "2";
    contact.wechat_qr_url = "https://x.cn/q2.png";
    EXPECT_TRUE(support_contact_qr_needs_refresh(settings, contact, dir.path()));
}

}  // namespace
}  // namespace kestrova::ui
