#include <gtest/gtest.h>

#include "kestrova/build_config.h"
#include "support/temp_dir.h"
#include "ui/logic/support_contact.h"
#include "ui/memory_settings.h"

namespace kestrova::ui {
namespace {

TEST(SupportContactTest, LineShowsTheValuesThatAreSet) {
    EXPECT_EQ(support_contact_line({" 10001 ", "kefu", "", "", "", ""}),
              "客服QQ：10001    微信号：kefu");
    // The build's defaults (empty unless configured) stand in for empty values, and an empty one
    // is left out of the line.
    if (*build::DEFAULT_SUPPORT_QQ != '\0' || *build::DEFAULT_SUPPORT_WECHAT != '\0')
        GTEST_SKIP() << "this build configures a support contact";
    EXPECT_EQ(support_contact_line(SupportContact{}), "");
    EXPECT_EQ(support_contact_line({"10001", " ", "", "", "", ""}), "客服QQ：10001");
    EXPECT_EQ(support_contact_line({"", "kefu", "", "", "", ""}), "微信号：kefu");
}

TEST(SupportContactTest, DownloadAddressCarriesTheVersionLast) {
    SupportContact contact{"", "", "https://x.cn/q.png?old=1&v=1", "8", "", ""};
    EXPECT_EQ(support_contact_qr_download_url(contact), "https://x.cn/q.png?old=1&v=8");
    contact.wechat_qr_url = "https://x.cn/q.png?v=1&name=a%20b&blank=&v=2#top";
    EXPECT_EQ(support_contact_qr_download_url(contact),
              "https://x.cn/q.png?name=a+b&blank=&v=8#top");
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
    const SupportContact no_address{"1", "w", "", "2", "", ""};
    EXPECT_FALSE(support_contact_qr_needs_refresh(settings, no_address, dir.path()));

    std::filesystem::create_directories(dir.path() / "support");
    test::write_file(support_contact_qr_cache_path(dir.path()), "png");
    record_support_contact_qr_cache(settings, contact);
    EXPECT_FALSE(support_contact_qr_needs_refresh(settings, contact, dir.path()));
    const SupportContact new_version{"1", "w", "https://x.cn/q.png", "3", "", ""};
    EXPECT_TRUE(support_contact_qr_needs_refresh(settings, new_version, dir.path()));
    const SupportContact new_address{"1", "w", "https://x.cn/q2.png", "2", "", ""};
    EXPECT_TRUE(support_contact_qr_needs_refresh(settings, new_address, dir.path()));
}

}  // namespace
}  // namespace kestrova::ui
