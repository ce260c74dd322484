// Renders the login page, the main shell and the support dialog under a real X server (Xvfb) into
// PNG files in the build tree, for a person to look at, and checks that Chinese text is drawn with
// real glyphs.
#include <filesystem>
#include <memory>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QPushButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "offline_account_service.h"
#include "qt_test_support.h"
#include "store/client_store.h"
#include "support/temp_dir.h"
#include "ui/client_style.h"
#include "ui/login_page.h"
#include "ui/main_shell.h"
#include "ui/merchant_client_app.h"
#include "ui/support_contact_dialog.h"

namespace kestrova::ui {
namespace {

using testing::screenshot_dir;

QImage grab_shown(QWidget& window) {
    window.show();
    for (int i = 0; i < 20; ++i) {
        testing::process_events();
    }
    return window.grab().toImage();
}

bool is_uniform(const QImage& image) {
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first) {
                return false;
            }
        }
    }
    return true;
}

// Missing glyphs are all drawn as the same empty box; real glyphs of different characters differ.
void expect_real_glyphs(QPushButton* button) {
    const QString original = button->text();
    const QImage first = button->grab().toImage();
    button->setText(QStringLiteral("申请"));
    const QImage second = button->grab().toImage();
    button->setText(original);
    EXPECT_FALSE(is_uniform(first));
    EXPECT_NE(first, second) << "Chinese characters render as identical boxes";
}

class ScreenshotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::ensure_application();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    std::unique_ptr<MerchantClientApp> open_window() {
        auto env = environment_.make();
        env.run_in_background = nullptr;  // no support contact sync
        return std::make_unique<MerchantClientApp>(store_, true, std::move(env));
    }

    test::TempDir dir_;
    store::ClientStore store_{dir_ / "client.db"};
    OfflineAccountService service_;
    testing::TestEnvironment environment_{service_};
};

TEST_F(ScreenshotTest, LoginPageAndShellDrawChineseText) {
    {
        auto app = open_window();
        ASSERT_NE(app->login_page(), nullptr);
        testing::commit_text(app->login_page()->username_edit(), std::string("演示商户"));
        const QImage login = grab_shown(*app);
        ASSERT_TRUE(login.save(QString::fromStdString((screenshot_dir() / "login.png").string())));
        expect_real_glyphs(app->login_page()->login_button());
        app->close();
    }
    store_.save_session("http://127.0.0.1:9", "demo", "demo123", "dev-1", "token-1", "演示商户",
                        true);
    store_.sync_sidebar_announcements(
        nlohmann::json::array({{{"id", "a1"},
                                {"title", "开票客户端使用说明"},
                                {"url", "https://support.kestrova.cn/guide"},
                                {"is_pinned", true}},
                               {{"id", "a2"},
                                {"title", "春节期间开票服务安排"},
                                {"url", "https://support.kestrova.cn/spring"}}}));
    auto app = open_window();
    ASSERT_NE(app->main_shell(), nullptr);
    const QImage shell = grab_shown(*app);
    EXPECT_GE(shell.width(), 1000);
    ASSERT_TRUE(shell.save(QString::fromStdString((screenshot_dir() / "shell.png").string())));
    expect_real_glyphs(app->main_shell()->logout_button());
    expect_real_glyphs(app->main_shell()->nav_button("tasks"));

    SupportContactDialog support(store_.get_support_contact(), std::nullopt, nullptr, app.get());
    const QImage dialog = grab_shown(support);
    ASSERT_TRUE(dialog.save(QString::fromStdString((screenshot_dir() / "support.png").string())));
}

}  // namespace
}  // namespace kestrova::ui
