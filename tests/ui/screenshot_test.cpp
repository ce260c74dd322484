// Renders the login page, the main shell and the support dialog under a real X server (Xvfb) into
// PNG files in the build tree, for a person to look at, and checks that Chinese text is drawn with
// real glyphs.
#include <filesystem>
#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "offline_account_service.h"
#include "qt_test_support.h"
#include "store/client_store.h"
#include "support/temp_dir.h"
#include "ui/client_style.h"
#include "ui/history_detail_dialog.h"
#include "ui/history_tab.h"
#include "ui/login_page.h"
#include "ui/main_shell.h"
#include "ui/manual_entry_tab.h"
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

    std::unique_ptr<MerchantClientApp> open_window(bool with_sections = false) {
        auto env = environment_.make();
        env.run_in_background = nullptr;  // no support contact sync, no service calls
        if (with_sections) {
            env.sections["history"] = make_history_section;
            env.sections["manual"] = make_manual_entry_section;
        }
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

TEST_F(ScreenshotTest, HistoryAndManualEntrySections) {
    store_.save_session("http://127.0.0.1:9", "demo", "demo123", "dev-1", "token-1", "演示商户",
                        true);
    store_.sync_subject_cache({{.id = "s1", .name = "合肥启明信息技术有限公司", .is_default = true},
                               {.id = "s2", .name = "南京云帆咨询有限公司"}});
    store_.sync_product_cache(
        {{.id = "p1",
          .name = "软件开发服务",
          .search_keyword = "*信息技术服务*软件开发服务",
          .default_unit_price = "1280"},
         {.id = "p2", .name = "咨询服务", .unit = "次", .default_unit_price = "500"}});
    const char* buyers[] = {"上海明远贸易有限公司", "南京云帆科技有限公司", "安徽测试科技有限公司"};
    const char* statuses[] = {"success", "success", "failed", "need_manual", "cancelled"};
    std::vector<model::InvoiceTask> tasks;
    for (int i = 0; i < 26; ++i) {
        model::InvoiceTask task;
        task.task_id = "task-" + std::to_string(i);
        task.status = statuses[i % 5];
        task.buyer_name = buyers[i % 3];
        task.buyer_email = "finance" + std::to_string(i) + "@example.com";
        task.total_amount = i % 2 == 0 ? "1280.00" : "399.50";
        task.invoice_number =
            task.status == "success" ? "2434200000000012" + std::to_string(3400 + i) : "";
        task.items = {{.product_name = i % 2 == 0 ? "软件开发服务" : "咨询服务",
                       .quantity = "1",
                       .unit_price = task.total_amount,
                       .amount = task.total_amount}};
        task.invoice_subject_id = "s1";
        task.invoice_subject_name = "合肥启明信息技术有限公司";
        task.created_at = "2026-07-28T01:00:00+00:00";
        task.finished_at =
            "2026-07-28T0" + std::to_string(1 + i % 9) + ":" + std::to_string(10 + i) + ":00+00:00";
        tasks.push_back(task);
    }
    store_.upsert_invoice_tasks(tasks);

    auto app = open_window(true);
    ASSERT_NE(app->main_shell(), nullptr);
    app->show_section("history");
    const QImage history = grab_shown(*app);
    ASSERT_TRUE(history.save(QString::fromStdString((screenshot_dir() / "history.png").string())));

    auto* section = dynamic_cast<HistoryTab*>(app->main_shell()->section("history"));
    ASSERT_NE(section, nullptr);
    section->open_detail(0);
    ASSERT_NE(section->detail_dialog(), nullptr);
    const QImage detail = grab_shown(*section->detail_dialog());
    ASSERT_TRUE(
        detail.save(QString::fromStdString((screenshot_dir() / "history_detail.png").string())));
    section->detail_dialog()->close();

    app->show_section("manual");
    auto* manual = dynamic_cast<ManualEntryTab*>(app->main_shell()->section("manual"));
    ASSERT_NE(manual, nullptr);
    testing::commit_text(manual->buyer_box()->lineEdit(), std::string("上海明远贸易有限公司"));
    testing::commit_text(manual->tax_id_edit(), std::string("91310000MA1MY0001A"));
    testing::commit_text(manual->ai_text(),
                         "上海明远贸易有限公司 税号91310000MA1MY0001A 开票1280元");
    manual->add_line();
    const QImage entry = grab_shown(*app);
    ASSERT_TRUE(
        entry.save(QString::fromStdString((screenshot_dir() / "manual_entry.png").string())));
}

}  // namespace
}  // namespace kestrova::ui
