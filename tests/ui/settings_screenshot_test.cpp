// Renders every page and dialog of the settings section under a real X server (Xvfb), filled from
// the service sandbox, into PNG files in the build tree for a person to look at.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeWidget>

#include "settings_test_support.h"
#include "ui/client_style.h"
#include "ui/email_settings_frame.h"
#include "ui/product_settings_page.h"
#include "ui/profile_settings_page.h"
#include "ui/qrcode_settings_page.h"
#include "ui/subject_settings_panel.h"

namespace kestrova::ui {
namespace {

class SettingsScreenshotTest : public testing::SettingsFixture {
  protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        seed(testing::sample_catalog());
    }
};

TEST_F(SettingsScreenshotTest, EveryPageAndDialog) {
    open_window();
    app_->resize(1180, 760);
    app_->show();
    view().show_page("sync");
    view().import_button()->click();
    next_message();
    testing::save_screenshot(*app_, "settings_sync.png");

    view().show_page("basic");
    EmailSettingsFrame& email = *view().email();
    email.provider_box()->setCurrentText(QStringLiteral("163"));
    emit email.provider_box()->textActivated(QStringLiteral("163"));
    testing::commit_text(email.field("email_address"), std::string("finance@163.com"));
    testing::commit_text(email.field("email_password"), std::string("auth-code"));
    testing::save_screenshot(*app_, "settings_basic.png");
    auto* scroll = view().findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    testing::save_screenshot(*app_, "settings_basic_email.png");

    view().show_page("products");
    testing::save_screenshot(*app_, "settings_products.png");

    view().show_page("qrcodes");
    ASSERT_TRUE(testing::focus_row_with(view().qrcodes()->table(), "前台收银"));
    testing::wait_until([&] { return !view().qrcodes()->preview()->pixmap().isNull(); },
                        "the QR code preview");
    testing::save_screenshot(*app_, "settings_qrcodes.png");

    view().show_page("profile");
    settle();
    testing::save_screenshot(*app_, "settings_profile.png");

    view().show_page("basic");
    ASSERT_TRUE(testing::focus_row_with(view().subjects()->table(), testing::FIRST_SUBJECT,
                                        testing::SUBJECT_NAME_COLUMN));
    view().subjects()->edit_button()->click();
    ASSERT_NE(view().subjects()->dialog(), nullptr);
    testing::save_screenshot(*view().subjects()->dialog(), "settings_subject_dialog.png");
    view().subjects()->dialog()->close();

    ASSERT_TRUE(testing::focus_row_with(view().products()->table(), "软件开发服务"));
    view().products()->edit_button()->click();
    ASSERT_NE(view().products()->dialog(), nullptr);
    testing::save_screenshot(*view().products()->dialog(), "settings_product_dialog.png");
    view().products()->dialog()->close();

    view().qrcodes()->edit_button()->click();
    ASSERT_NE(view().qrcodes()->dialog(), nullptr);
    testing::save_screenshot(*view().qrcodes()->dialog(), "settings_qrcode_dialog.png");
    view().qrcodes()->dialog()->close();
    settle();
}

}  // namespace
}  // namespace kestrova::ui
