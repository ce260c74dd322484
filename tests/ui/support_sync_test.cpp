#include <cstdint>
#include <string>

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include "api/api_error.h"
#include "kestrova/build_config.h"
#include "offline_account_service.h"
#include "qt_test_support.h"
#include "store/client_store.h"
#include "support/temp_dir.h"
#include "sync/ui_queue.h"
#include "ui/logic/support_contact.h"
#include "ui/support_contact_dialog.h"
#include "ui/support_contact_sync.h"

#include <QLabel>
#include <QPushButton>

namespace kestrova::ui {
namespace {

std::string encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes.toStdString();
}

std::string png_of(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    return encoded(image, "PNG");
}

// A JPEG of noise, larger than the download limit.
std::string jpeg_over_the_limit() {
    QImage image(1600, 1600, QImage::Format_RGB32);
    std::uint32_t state = 12345;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = 0xFF000000u | (state >> 8);
        }
    }
    return encoded(image, "JPG", 100);
}

// The contact call and the image download, scripted.
class ScriptedContactService final : public OfflineAccountService {
  public:
    model::SupportContact fetch_support_contact(const ServiceEndpoint&) override {
        if (fail_fetch) {
            throw api::MerchantClientApiError("网络连接失败: refused");
        }
        return contact;
    }
    std::string download(const std::string& url, std::size_t max_bytes, int timeout) override {
        downloaded.push_back(url);
        EXPECT_EQ(max_bytes, SUPPORT_QR_MAX_BYTES);
        EXPECT_EQ(timeout, 10);
        return image_bytes.substr(0, max_bytes);  // the real download reads no further
    }

    model::SupportContact contact{"10001", "kefu", "https://x.example/qr.png?v=1", "2", "", ""};
    bool fail_fetch = false;
    std::string image_bytes = png_of(360, 240);
    std::vector<std::string> downloaded;
};

class SupportSyncTest : public ::testing::Test {
  protected:
    void SetUp() override { testing::ensure_application(); }
    void run() { sync_support_contact(service_, store_, {}, dir_.path(), queue_); }
    std::string setting(const std::string& key) const { return store_.get_setting(key); }

    ScriptedContactService service_;
    test::TempDir dir_;
    store::ClientStore store_{dir_ / "client.db"};
    sync::UiQueue queue_;
};

TEST_F(SupportSyncTest, StoresTheContactCachesTheImageOnceAndReportsIt) {
    run();
    EXPECT_EQ(setting("support_qq"), "10001");
    EXPECT_EQ(service_.downloaded, std::vector<std::string>{"https://x.example/qr.png?v=2"});
    EXPECT_EQ(setting("support_wechat_qr_cache_version"), "2");
    const auto messages = queue_.take_all();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, sync::UiMessageKind::support_contact_synced);

    const auto shown = load_support_contact_qr_pixmap(dir_.path());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->width(), 180);
    EXPECT_EQ(shown->height(), 120);
    EXPECT_TRUE(QImage(QString::fromStdString(support_contact_qr_cache_path(dir_.path()).string()))
                    .hasAlphaChannel());

    run();  // same address and version: no second download
    EXPECT_EQ(service_.downloaded.size(), 1u);
}

TEST_F(SupportSyncTest, SomethingThatIsNoImageKeepsThePreviousOne) {
    run();
    const std::string before = test::read_file(support_contact_qr_cache_path(dir_.path()));
    service_.contact.config_version = "3";
    service_.image_bytes = "<html>not found</html>";
    run();
    EXPECT_EQ(service_.downloaded.size(), 2u);
    EXPECT_EQ(test::read_file(support_contact_qr_cache_path(dir_.path())), before);
    EXPECT_EQ(setting("support_wechat_qr_cache_version"), "2");
    EXPECT_EQ(setting("support_config_version"), "3");
}

TEST_F(SupportSyncTest, AnImageCutAtTheDownloadLimitKeepsThePreviousOne) {
    run();
    const std::string before = test::read_file(support_contact_qr_cache_path(dir_.path()));
    service_.contact.config_version = "3";
    service_.image_bytes = jpeg_over_the_limit();
    ASSERT_GT(service_.image_bytes.size(), SUPPORT_QR_MAX_BYTES);
    run();
    EXPECT_EQ(service_.downloaded.size(), 2u);
    // Its first 2 MiB decode as a JPEG with a grey rest; it must not replace the cached image.
    EXPECT_TRUE(test::read_file(support_contact_qr_cache_path(dir_.path())) == before);
    EXPECT_EQ(setting("support_wechat_qr_cache_version"), "2");
}

TEST_F(SupportSyncTest, AnAddressThatIsNoWebAddressIsNeverFetched) {
    run();
    const std::string before = test::read_file(support_contact_qr_cache_path(dir_.path()));
    for (const char* address :
         {"file:///etc/passwd", "http://qr.example.cn/q.png", "--renderer-cmd-prefix=/tmp/x"}) {
        service_.contact.wechat_qr_url = address;
        service_.contact.config_version = std::string("v-") + address;
        run();
    }
    EXPECT_EQ(service_.downloaded.size(), 1u);
    EXPECT_EQ(test::read_file(support_contact_qr_cache_path(dir_.path())), before);
}

TEST_F(SupportSyncTest, AFailedFetchKeepsTheStoredContactAndPostsNothing) {
    store_.set_setting("support_qq", "55555");
    service_.fail_fetch = true;
    run();
    EXPECT_EQ(setting("support_qq"), "55555");
    EXPECT_TRUE(queue_.empty());
    EXPECT_TRUE(service_.downloaded.empty());
}

TEST_F(SupportSyncTest, DialogShowsTheQrColumnOnlyWithACachedImage) {
    const SupportContact contact{"10001", "kefu", "", "", "工作日 9:00-18:00", ""};
    SupportContactDialog without(contact, std::nullopt, nullptr, nullptr);
    EXPECT_EQ(without.findChild<QLabel*>(QStringLiteral("support_qq"))->text(),
              QStringLiteral("客服QQ：10001"));
    EXPECT_EQ(without.findChild<QLabel*>(QStringLiteral("support_wechat"))->text(),
              QStringLiteral("微信号 ：kefu"));
    EXPECT_NE(without.findChild<QLabel*>(QStringLiteral("support_note")), nullptr);
    EXPECT_EQ(without.findChild<QLabel*>(QStringLiteral("support_qr")), nullptr);
    EXPECT_GE(without.width(), 620);
    EXPECT_LE(without.width(), 780);

    run();
    SupportContactDialog with(contact, load_support_contact_qr_pixmap(dir_.path()), nullptr,
                              nullptr);
    EXPECT_NE(with.findChild<QLabel*>(QStringLiteral("support_qr")), nullptr);
}

// Support can ask for a dry run: "试开票" closes the dialog and starts one; without a way to start
// one (no main window) there is no button.
TEST_F(SupportSyncTest, DialogOffersADryRunOnlyWhenOneCanStart) {
    const SupportContact contact{"10001", "kefu", "", "", "", ""};
    SupportContactDialog without(contact, std::nullopt, nullptr, nullptr);
    EXPECT_EQ(without.findChild<QPushButton*>(QStringLiteral("support_dry_run")), nullptr);

    int started = 0;
    SupportContactDialog with(contact, std::nullopt, nullptr, nullptr, [&] { ++started; });
    with.show();
    auto* button = with.findChild<QPushButton*>(QStringLiteral("support_dry_run"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("试开票"));
    button->click();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(with.result(), QDialog::Accepted);
    EXPECT_FALSE(with.isVisible());
}

// A contact value that is empty (this build configures none, the service sent none) is not shown.
TEST_F(SupportSyncTest, DialogLeavesOutEmptyContactValues) {
    if (*build::DEFAULT_SUPPORT_QQ != '\0') GTEST_SKIP() << "this build configures a QQ number";
    const SupportContact contact{"", "kefu", "", "", "", ""};
    SupportContactDialog dialog(contact, std::nullopt, {}, nullptr);
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("support_qq")), nullptr);
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("support_wechat"))->text(),
              QStringLiteral("微信号 ：kefu"));
}

}  // namespace
}  // namespace kestrova::ui
