#include <memory>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/version.h"
#include "qt_test_support.h"
#include "store/client_store.h"
#include "support/service_sandbox.h"
#include "support/temp_dir.h"
#include "ui/api_account_service.h"
#include "ui/client_section.h"
#include "ui/client_style.h"
#include "ui/logic/support_contact.h"
#include "ui/login_page.h"
#include "ui/main_shell.h"
#include "ui/merchant_client_app.h"

namespace kestrova::ui {
namespace {

using testing::ShownMessage;

constexpr const char* ACCOUNT = "测试商户";
constexpr const char* PASSWORD = "password1";

// A data folder, the sandbox service with one account, and the window on them.
class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::ensure_application();
        sandbox_.control(
            "POST", "seed",
            {{"username", ACCOUNT}, {"password", PASSWORD}, {"email", "shop@example.cn"}});
    }

    std::unique_ptr<MerchantClientApp> open_window() {
        auto env = environment_.make();
        env.default_base_url = sandbox_.http_url();
        return std::make_unique<MerchantClientApp>(store_, true, std::move(env));
    }

    nlohmann::json logged(const std::string& path) const {
        nlohmann::json found = nlohmann::json::array();
        for (const auto& entry : sandbox_.requests()) {
            if (entry.value("path", "") == path) {
                found.push_back(entry);
            }
        }
        return found;
    }

    static void fill_login(MerchantClientApp& app, const std::string& account,
                           const std::string& password) {
        ASSERT_NE(app.login_page(), nullptr);
        testing::commit_text(app.login_page()->username_edit(), account);
        testing::commit_text(app.login_page()->password_edit(), password);
    }

    test::TempDir dir_;
    store::ClientStore store_{dir_ / "client.db"};
    test::ServiceSandbox sandbox_;
    ApiAccountService service_;
    testing::TestEnvironment environment_{service_};
};

TEST_F(MainWindowTest, LoginSavesTheSessionAndEveryLoginSendsTheSameDeviceUid) {
    auto app = open_window();
    ASSERT_NE(app->login_page(), nullptr);
    EXPECT_EQ(app->main_shell(), nullptr);
    EXPECT_TRUE(app->login_page()->remember_box()->isChecked());

    fill_login(*app, ACCOUNT, PASSWORD);
    EXPECT_EQ(app->login_page()->username(), ACCOUNT);
    // The password entry shows one "*" per character.
    EXPECT_EQ(app->login_page()->password_edit()->displayText(), QStringLiteral("*********"));
    app->login_page()->login_button()->click();
    testing::process_events();

    EXPECT_TRUE(environment_.messages.shown.empty());
    ASSERT_NE(app->main_shell(), nullptr);
    EXPECT_EQ(app->login_page(), nullptr);
    EXPECT_EQ(environment_.workers_requested, 1);
    const auto session = store_.load_session();
    EXPECT_FALSE(session.device_id.empty());
    EXPECT_FALSE(session.device_token.empty());
    EXPECT_EQ(session.username, ACCOUNT);
    EXPECT_EQ(session.account_name, ACCOUNT);
    EXPECT_EQ(session.password, PASSWORD);
    EXPECT_EQ(session.base_url, sandbox_.http_url());
    EXPECT_EQ(app->api().device_id, session.device_id);
    EXPECT_EQ(to_utf8(app->main_shell()->account_label()->text()),
              std::string("当前账号：") + ACCOUNT);

    app->main_shell()->logout_button()->click();
    testing::process_events();
    ASSERT_NE(app->login_page(), nullptr);
    EXPECT_TRUE(app->worker_stop_token().stop_requested());
    const auto after_logout = store_.load_session();
    EXPECT_TRUE(after_logout.device_id.empty());
    EXPECT_TRUE(after_logout.device_token.empty());
    EXPECT_TRUE(after_logout.account_name.empty());
    EXPECT_EQ(after_logout.username, ACCOUNT);
    EXPECT_EQ(app->login_page()->username(), ACCOUNT);
    EXPECT_EQ(app->login_page()->password(), PASSWORD);
    EXPECT_TRUE(app->api().device_id.empty());

    app->login_page()->login_button()->click();
    testing::process_events();
    ASSERT_NE(app->main_shell(), nullptr);

    const auto logins = logged("/api/client/login/");
    ASSERT_EQ(logins.size(), 2u);
    const std::string uid = store_.get_setting("device_uid");
    EXPECT_FALSE(uid.empty());
    for (const auto& entry : logins) {
        const auto body = nlohmann::json::parse(entry.at("body").get<std::string>());
        EXPECT_EQ(body.at("device_uid"), uid);
        EXPECT_EQ(body.at("device_name"), "FRONT-DESK 客户端");
        EXPECT_EQ(body.at("version"), std::string(core::VERSION));
        EXPECT_EQ(test::header_value(entry, "X-Client-Version"), std::string(core::VERSION));
        EXPECT_FALSE(test::has_header(entry, "X-Device-ID"));
    }
}

TEST_F(MainWindowTest, RefusedLoginLeavesPageAndSessionUnchanged) {
    store_.save_session(sandbox_.http_url(), "earlier", "kept-password", "", "", "", true);
    const auto before = store_.load_session();
    auto app = open_window();
    fill_login(*app, ACCOUNT, "wrong-password");
    app->login_page()->login_button()->click();
    testing::process_events();

    ASSERT_EQ(environment_.messages.shown.size(), 1u);
    EXPECT_EQ(environment_.messages.last().kind, "error");
    EXPECT_EQ(environment_.messages.last().title, "登录失败");
    EXPECT_EQ(environment_.messages.last().text, "用户名或密码错误");
    EXPECT_NE(app->login_page(), nullptr);
    EXPECT_EQ(app->main_shell(), nullptr);
    const auto after = store_.load_session();
    EXPECT_EQ(after.username, before.username);
    EXPECT_EQ(after.password, before.password);
    EXPECT_TRUE(after.device_id.empty());
    EXPECT_EQ(environment_.workers_requested, 0);
}

TEST_F(MainWindowTest, MissingAccountOrPasswordIsAskedForWithoutACall) {
    auto app = open_window();
    for (const auto& [account, password] :
         {std::pair{"", PASSWORD}, std::pair{"   ", PASSWORD}, std::pair{ACCOUNT, ""}}) {
        fill_login(*app, account, password);
        app->login_page()->login_button()->click();
        ASSERT_FALSE(environment_.messages.shown.empty());
        EXPECT_EQ(environment_.messages.last().title, "缺少信息");
        EXPECT_EQ(environment_.messages.last().text, "请输入账号和密码。");
    }
    EXPECT_TRUE(logged("/api/client/login/").empty());
}

TEST_F(MainWindowTest, WithRequestsWaitingTheShellOpensOnTheReview) {
    store_.save_session(sandbox_.http_url(), ACCOUNT, PASSWORD, "dev-1", "token-1", "", true);
    model::InvoiceRequest request;
    request.id = "req-1";
    request.buyer.name = "安徽甲贸易有限公司";
    request.total_amount = "100";
    request.source = {{"id", "req-1"}, {"status", "submitted"}};
    store_.upsert_pending_requests({request});
    ASSERT_EQ(store_.list_requests().size(), 1U);
    auto app = open_window();
    ASSERT_NE(app->main_shell(), nullptr);
    EXPECT_EQ(app->main_shell()->current_section(), "review");
    // Once none waits, the next login opens on the tasks.
    store_.mark_request_synced("req-1");
    ASSERT_TRUE(store_.list_requests().empty());
    auto next = open_window();
    ASSERT_NE(next->main_shell(), nullptr);
    EXPECT_EQ(next->main_shell()->current_section(), "tasks");
}

TEST_F(MainWindowTest, SavedCredentialsOpenTheShellOnTheTasksSection) {
    store_.save_session(sandbox_.http_url(), ACCOUNT, PASSWORD, "dev-1", "token-1", "", true);
    // The store's order: pinned first by pin order, then newest first; expired ones left out.
    store_.sync_sidebar_announcements(nlohmann::json::array({
        {{"id", "a1"},
         {"title", "旧公告"},
         {"url", "https://a.example/old"},
         {"published_at", "2026-01-01T00:00:00+00:00"}},
        {{"id", "a2"},
         {"title", "新版本发布"},
         {"url", "https://a.example/2"},
         {"published_at", "2026-03-01T00:00:00+00:00"}},
        {{"id", "a3"},
         {"title", "置顶：春节放假通知"},
         {"url", "https://a.example/1"},
         {"is_pinned", true},
         {"pin_order", 1},
         {"published_at", "2025-12-01T00:00:00+00:00"}},
        {{"id", "a4"},
         {"title", "已过期"},
         {"url", "https://a.example/x"},
         {"active_until", "2020-01-01T00:00:00+00:00"}},
    }));
    auto app = open_window();
    ASSERT_NE(app->main_shell(), nullptr);
    EXPECT_EQ(environment_.workers_requested, 1);
    MainShell& shell = *app->main_shell();
    EXPECT_EQ(shell.current_section(), "tasks");
    EXPECT_EQ(to_utf8(shell.account_label()->text()), std::string("当前账号：") + ACCOUNT);
    EXPECT_EQ(to_utf8(shell.nav_button("manual")->text().trimmed()), "手动新增");
    EXPECT_FALSE(shell.nav_button("manual")->icon().isNull());

    // Sections not built yet say so.
    shell.nav_button("history")->click();
    EXPECT_EQ(shell.current_section(), "history");
    bool says_unavailable = false;
    for (const QLabel* label : shell.findChildren<QLabel*>()) {
        says_unavailable |= to_utf8(label->text()) == unavailable_section_text("历史订单");
    }
    EXPECT_TRUE(says_unavailable);

    auto links =
        shell.announcement_body()->findChildren<QLabel*>(QStringLiteral("announcement_link"));
    ASSERT_EQ(links.size(), 3);
    EXPECT_TRUE(links[0]->text().contains(QStringLiteral("置顶：春节放假通知")));
    EXPECT_TRUE(links[1]->text().contains(QStringLiteral("新版本发布")));
    EXPECT_TRUE(links[2]->text().contains(QStringLiteral("旧公告")));
    emit links[1]->linkActivated(QStringLiteral("open"));
    EXPECT_EQ(environment_.opened_urls, std::vector<std::string>{"https://a.example/2"});

    // A sync of the announcements re-renders the block.
    store_.sync_sidebar_announcements(nlohmann::json::array());
    app->ui_queue().post(sync::UiMessageKind::sidebar_announcements_synced, std::int64_t{0});
    app->process_ui_queue();
    testing::process_events();
    const auto labels = shell.announcement_body()->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(to_utf8(labels[0]->text()), "暂无公告");

    // Sync indicators.
    app->ui_queue().post(sync::UiMessageKind::task_events_synced, sync::UiRecord{{"count", "1"}});
    app->process_ui_queue();
    EXPECT_EQ(to_utf8(shell.startup_sync_label()->text()), "✓ 启动已自动同步");
    EXPECT_EQ(to_utf8(shell.last_sync_label()->text()), "最后同步 09:41");
}

TEST_F(MainWindowTest, AnnouncementLinkThatIsNoWebAddressIsRefusedWithAMessage) {
    store_.save_session(sandbox_.http_url(), ACCOUNT, PASSWORD, "dev-1", "token-1", "", true);
    store_.sync_sidebar_announcements(nlohmann::json::array({
        {{"id", "a1"}, {"title", "本地文件"}, {"url", "file:///etc/passwd"}},
    }));
    auto app = open_window();
    ASSERT_NE(app->main_shell(), nullptr);
    auto links = app->main_shell()->announcement_body()->findChildren<QLabel*>(
        QStringLiteral("announcement_link"));
    ASSERT_EQ(links.size(), 1);
    emit links[0]->linkActivated(QStringLiteral("open"));
    EXPECT_TRUE(environment_.opened_urls.empty());
    ASSERT_EQ(environment_.messages.shown.size(), 1u);
    EXPECT_EQ(environment_.messages.last().title, "无法打开公告");
    EXPECT_EQ(environment_.messages.last().text,
              "公告链接无效，已拒绝打开：网址必须以 https:// 开头");
}

// A section that records what the shell asks of it.
struct SectionLog {
    std::vector<std::string> events;
};

class RecordingSection final : public ClientSection {
  public:
    RecordingSection(std::string key, SectionLog& log, const SectionContext& context)
        : key_(std::move(key)), log_(log), context_(context) {
        log_.events.push_back("create " + key_);
    }
    QWidget* build(QWidget* parent) override {
        log_.events.push_back("build " + key_);
        auto* area = new QLabel(QString::fromStdString(key_), parent);
        area->setObjectName(QString::fromStdString("section_" + key_));
        return area;
    }
    void show() override { log_.events.push_back("show " + key_); }
    void refresh() override { log_.events.push_back("refresh " + key_); }
    void subject_filter_changed() override { log_.events.push_back("subjects " + key_); }
    const SectionContext& context() const { return context_; }

  private:
    std::string key_;
    SectionLog& log_;
    SectionContext context_;
};

TEST_F(MainWindowTest, SectionsDropInThroughTheirFactories) {
    store_.save_session(sandbox_.http_url(), ACCOUNT, PASSWORD, "dev-1", "token-1", "", true);
    SectionLog log;
    RecordingSection* settings_section = nullptr;
    auto env = environment_.make();
    env.default_base_url = sandbox_.http_url();
    for (const char* key : {"manual", "review", "tasks", "history", "settings"}) {
        env.sections[key] = [&log, &settings_section, key](const SectionContext& context) {
            auto section = std::make_unique<RecordingSection>(key, log, context);
            if (std::string(key) == "settings") {
                settings_section = section.get();
            }
            return section;
        };
    }
    MerchantClientApp app(store_, true, std::move(env));
    ASSERT_NE(app.main_shell(), nullptr);
    // Created in navigation order (tasks before history), then the tasks section is shown: only
    // its widgets are built for the first paint.
    EXPECT_EQ(log.events, (std::vector<std::string>{
                              "create manual", "create review", "create tasks", "create history",
                              "create settings", "build tasks", "show tasks"}));
    log.events.clear();

    app.main_shell()->nav_button("review")->click();
    app.ui_queue().post(sync::UiMessageKind::refreshed_full, std::vector<sync::UiRecord>{});
    app.ui_queue().post(sync::UiMessageKind::waiting_tasks_pulled,
                        sync::UiRecord{{"count", "2"}, {"new_count", "1"}});
    app.process_ui_queue();
    app.refresh_subject_filter_controls();
    // A section is built the first time it is shown or reached.
    EXPECT_EQ(log.events, (std::vector<std::string>{
                              "build review", "show review", "refresh review", "refresh tasks",
                              "build history", "refresh history", "build manual", "subjects manual",
                              "subjects review", "subjects tasks", "subjects history"}));

    // The context hands a session client and the settings section's password callback.
    ASSERT_NE(settings_section, nullptr);
    EXPECT_EQ(settings_section->context().build_api().device_id, "dev-1");
    EXPECT_EQ(settings_section->context().build_api().base_url, sandbox_.http_url());
    settings_section->context().on_password_changed("new-password-1");
    testing::process_events();
    EXPECT_NE(app.login_page(), nullptr);
    EXPECT_TRUE(store_.load_session().device_id.empty());
}

// The window's first paint has the shown section; every other one is built in the turn of the
// event loop after it, in navigation order.
TEST_F(MainWindowTest, SectionsNotShownAreBuiltRightAfterTheFirstPaint) {
    store_.save_session(sandbox_.http_url(), ACCOUNT, PASSWORD, "dev-1", "token-1", "", true);
    SectionLog log;
    auto env = environment_.make();
    env.default_base_url = sandbox_.http_url();
    for (const char* key : {"manual", "review", "tasks", "history", "settings"}) {
        env.sections[key] = [&log, key](const SectionContext& context) {
            return std::make_unique<RecordingSection>(key, log, context);
        };
    }
    MerchantClientApp app(store_, true, std::move(env));
    app.show();
    const auto built = [&log] {
        std::vector<std::string> events;
        for (const std::string& event : log.events) {
            if (event.starts_with("build ")) events.push_back(event);
        }
        return events;
    };
    for (int turn = 0; turn < 100 && built().size() < 5; ++turn) testing::process_events();
    EXPECT_EQ(built(), (std::vector<std::string>{"build tasks", "build manual", "build review",
                                                 "build history", "build settings"}));
}

// The history section writes into the run log that the tasks section attaches: reached first, it
// is built after the tasks section.
TEST_F(MainWindowTest, TheHistorySectionIsBuiltAfterTheTasksSection) {
    SectionLog log;
    ShellSetup setup;
    for (const char* key : {"tasks", "history"}) {
        setup.sections[key] = [&log, key](const SectionContext& context) {
            return std::make_unique<RecordingSection>(key, log, context);
        };
    }
    const SectionContext context{.store = store_,
                                 .build_api = {},
                                 .data_dir = dir_.path(),
                                 .on_manual_task_created = {},
                                 .on_subjects_changed = {},
                                 .on_password_changed = {},
                                 .trigger_task_result_sync = {},
                                 .wake_delivery_sender = {}};
    MainShell shell(std::move(setup), context);
    log.events.clear();
    ASSERT_NE(shell.section("history"), nullptr);
    EXPECT_EQ(log.events, (std::vector<std::string>{"build tasks", "build history"}));
}

TEST_F(MainWindowTest, PasswordChangeHereForgetsTheSavedPassword) {
    store_.save_session(sandbox_.http_url(), ACCOUNT, PASSWORD, "dev-1", "token-1", "商户", true);
    auto app = open_window();
    ASSERT_NE(app->main_shell(), nullptr);
    app->handle_password_changed("new-password-1");
    testing::process_events();

    EXPECT_TRUE(app->worker_stop_token().stop_requested());
    const auto session = store_.load_session();
    EXPECT_TRUE(session.device_id.empty());
    EXPECT_TRUE(session.password.empty());
    EXPECT_TRUE(session.account_name.empty());
    EXPECT_EQ(session.username, ACCOUNT);
    EXPECT_TRUE(store_.get_setting("remember_password").empty());
    ASSERT_NE(app->login_page(), nullptr);
    EXPECT_EQ(app->login_page()->password(), "");
    EXPECT_TRUE(app->login_page()->remember_box()->isChecked());
    EXPECT_TRUE(environment_.messages.shown.empty());
}

TEST_F(MainWindowTest, PasswordChangedElsewhereEndsTheLoginWithAWarning) {
    struct Case {
        sync::UiPayload payload;
        std::string shown;
    };
    const Case cases[] = {{std::string(), "账号密码已修改，请重新登录。"},
                          {std::string("密码已在网页端修改"), "密码已在网页端修改"}};
    for (const auto& c : cases) {
        store_.save_session(sandbox_.http_url(), ACCOUNT, PASSWORD, "dev-1", "token-1", "", true);
        environment_.messages.shown.clear();
        auto app = open_window();
        ASSERT_NE(app->main_shell(), nullptr);
        // An unknown kind before it and an error after it do not disturb the drain.
        app->ui_queue().post(sync::UiMessageKind::error, std::string("x"));
        app->ui_queue().post(sync::UiMessageKind::password_changed, c.payload);
        app->ui_queue().post(sync::UiMessageKind::task_new, sync::UiRecord{});
        app->process_ui_queue();
        testing::process_events();
        ASSERT_EQ(environment_.messages.shown.size(), 1u);
        EXPECT_EQ(environment_.messages.last().kind, "warning");
        EXPECT_EQ(environment_.messages.last().title, "需要重新登录");
        EXPECT_EQ(environment_.messages.last().text, c.shown);
        EXPECT_NE(app->login_page(), nullptr);
        EXPECT_TRUE(store_.load_session().password.empty());
        EXPECT_TRUE(app->ui_queue().empty());
    }
}

TEST_F(MainWindowTest, LegacyServiceRootIsReplacedAtStart) {
    struct Case {
        std::string saved;
        std::string after;
    };
    const std::string fallback = sandbox_.http_url();
    const Case cases[] = {{"http://api.kestrova.cn", fallback},
                          {" http://api.kestrova.cn/ ", fallback},
                          {fallback + "/", fallback + "/"},
                          // Another service's root never outlives it: the configured one wins.
                          {"https://other.example.cn", fallback}};
    for (const auto& c : cases) {
        store_.set_setting("base_url", c.saved);
        auto app = open_window();
        EXPECT_EQ(store_.get_setting("base_url"), c.after) << c.saved;
        EXPECT_EQ(app->session().base_url, c.after) << c.saved;
    }
}

TEST_F(MainWindowTest, ASessionOfAnotherServiceIsDroppedAndTheLoginGoesToTheConfiguredOne) {
    // The first run's service and tax site are gone; the configured service is the sandbox.
    store_.save_session("http://127.0.0.1:1", ACCOUNT, PASSWORD, "dev-old", "token-old", "商户",
                        true);
    store_.save_tax_config("安徽", "http://127.0.0.1:2/");
    store_.sync_tax_regions({{.province = "安徽", .tax_url = "http://127.0.0.1:2/"}});
    auto app = open_window();
    ASSERT_NE(app->login_page(), nullptr) << "the merchant logs in again";
    EXPECT_EQ(environment_.workers_requested, 0);
    EXPECT_EQ(app->session().base_url, sandbox_.http_url());
    EXPECT_FALSE(store_.load_session().logged_in());
    EXPECT_EQ(store_.load_tax_config().tax_url, "");
    EXPECT_TRUE(store_.list_cached_tax_regions().empty());

    app->login_page()->login_button()->click();
    testing::process_events();
    ASSERT_NE(app->main_shell(), nullptr);
    EXPECT_EQ(logged("/api/client/login/").size(), 1U);
    EXPECT_EQ(store_.load_session().base_url, sandbox_.http_url());
    EXPECT_TRUE(store_.load_session().logged_in());
}

TEST_F(MainWindowTest, SupportLineOnTheLoginPageFollowsTheSync) {
    auto app = open_window();
    EXPECT_EQ(to_utf8(app->login_page()->support_label()->text()),
              support_contact_line(SupportContact{}));
    ASSERT_EQ(environment_.jobs.size(), 1u);
    store_.set_setting("support_qq", "123456");
    app->ui_queue().post(sync::UiMessageKind::support_contact_synced);
    app->process_ui_queue();
    EXPECT_EQ(to_utf8(app->login_page()->support_label()->text()),
              support_contact_line(SupportContact{.qq = "123456"}));
}

// "联系客服" opens the dialog; its "打开日志文件夹" shows the data directory's log folder, or names
// it in a warning when the file manager cannot be started.
TEST_F(MainWindowTest, SupportDialogOpensTheLogFolder) {
    auto app = open_window();
    const auto click_log_button_in_dialog = [] {
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("联系客服"));
            auto* button = dialog->findChild<QPushButton*>(QStringLiteral("open_log_folder"));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->text(), QStringLiteral("打开日志文件夹"));
            button->click();
            dialog->accept();
        });
    };
    click_log_button_in_dialog();
    app->show_support_contact_dialog();
    const std::filesystem::path logs = dir_ / "logs";
    EXPECT_EQ(environment_.opened_folders, std::vector<std::filesystem::path>{logs});
    EXPECT_TRUE(std::filesystem::is_directory(logs));
    EXPECT_TRUE(environment_.messages.shown.empty());

    environment_.folders_open = false;
    click_log_button_in_dialog();
    app->show_support_contact_dialog();
    ASSERT_EQ(environment_.messages.shown.size(), 1u);
    EXPECT_EQ(environment_.messages.last().title, "无法打开日志文件夹");
    EXPECT_EQ(environment_.messages.last().text, "日志文件夹：" + logs.string());
}

}  // namespace
}  // namespace kestrova::ui
