#include "tasks_test_support.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTreeView>

#include "core/version.h"
#include "ui/client_style.h"
#include "ui/main_shell.h"

namespace kestrova::ui::testing {

void TasksFixture::SetUp() {
    ensure_application();
    const nlohmann::json seeded = sandbox_.control("POST", "seed",
                                                   {{"username", ACCOUNT},
                                                    {"password", PASSWORD},
                                                    {"email", "shop@example.cn"},
                                                    {"subjects",
                                                     {{{"name", QINGHE},
                                                       {"tax_id", "91340100MA2QH0001X"},
                                                       {"province", "安徽"},
                                                       {"bank_name", "中国银行芜湖分行"},
                                                       {"bank_account", "6216600000000001"}},
                                                      {{"name", QIMING},
                                                       {"tax_id", "91340100MA2QM0002Y"},
                                                       {"province", "安徽"},
                                                       {"bank_name", "中国工商银行合肥高新区支行"},
                                                       {"bank_account", "1302010109000012345"}}}}});
    subject_ids_ = seeded.at("subjects").get<std::vector<std::string>>();
    const auto login =
        api::MerchantClientApi{sandbox_.http_url(), {}, {}, std::string(core::VERSION)}.login(
            {ACCOUNT, PASSWORD, "测试电脑 客户端", "uid-1", "1"});
    store_.save_session(sandbox_.http_url(), ACCOUNT, PASSWORD, login.device_id, login.device_token,
                        ACCOUNT, true);
    store_.sync_subject_cache(api().fetch_subjects());

    tasks_environment_.messages = &environment_.messages;
    tasks_environment_.prompts = &prompts_;
    tasks_environment_.run_in_background = runner_.runner();
    tasks_environment_.pace.factor = 0.0;
    tasks_environment_.local_time = [] { return std::string("09:41:07"); };
    tasks_environment_.ask_old_browser = [this](QWidget*, const std::string& message) {
        old_browser_messages_.push_back(message);
        if (old_browser_answers_.empty()) {
            ADD_FAILURE() << "unexpected old-browser dialog";
            return false;
        }
        const bool answer = old_browser_answers_.front();
        old_browser_answers_.pop_front();
        return answer;
    };
}

void TasksFixture::TearDown() {
    settle();
    app_.reset();
    process_events();
}

void TasksFixture::use_fake_browser() {
    tasks_environment_.browser_dependencies = [this] {
        return taxsite::BrowserManager::Dependencies{host_, port_, clock_};
    };
}

void TasksFixture::open_window() {
    AppEnvironment env = environment_.make();
    env.default_base_url = sandbox_.http_url();
    install_tasks_section(env, tasks_environment_);
    env.ask_yes_no = [this](QWidget*, const std::string& title, const std::string& text) {
        leave_questions_.push_back(title + " / " + text);
        if (leave_answers_.empty()) {
            ADD_FAILURE() << "unexpected question: " << text;
            return false;
        }
        const bool answer = leave_answers_.front();
        leave_answers_.pop_front();
        return answer;
    };
    env.hooks.trigger_task_result_sync = [this](MerchantClientApp&) { ++result_syncs_; };
    env.hooks.wake_delivery_sender = [this](MerchantClientApp&) { ++delivery_wakes_; };
    app_ = std::make_unique<MerchantClientApp>(store_, true, std::move(env));
    app_->show();
    ASSERT_NE(app_->main_shell(), nullptr);
    ASSERT_EQ(app_->main_shell()->current_section(), "tasks");
}

TasksTab& TasksFixture::tab() const {
    auto* section = dynamic_cast<TasksSection*>(app_->main_shell()->section("tasks"));
    EXPECT_NE(section, nullptr);
    return *section->tab();
}

std::string TasksFixture::console_task(int subject, const std::string& buyer_name,
                                       const std::string& buyer_email,
                                       const std::string& buyer_tax_id) {
    const bool qiming = subject == 1;
    nlohmann::json line =
        qiming ? nlohmann::json{{"product_name", "软件开发服务"},
                                {"search_keyword", "*信息技术服务*软件开发服务"},
                                {"unit", "项"},
                                {"quantity", "1"},
                                {"unit_price", "88"},
                                {"amount", "88.00"}}
               : nlohmann::json{{"product_name", "蔬菜"}, {"search_keyword", "*蔬菜*蔬菜"},
                                {"spec", "500g"},         {"unit", "千克"},
                                {"quantity", "160"},      {"unit_price", "0.32"},
                                {"amount", "51.85"}};
    const auto reply =
        sandbox_.control("POST", "console_task",
                         {{"username", ACCOUNT},
                          {"subject_id", subject_ids_.at(static_cast<std::size_t>(subject))},
                          {"buyer_name", buyer_name},
                          {"buyer_tax_id", buyer_tax_id},
                          {"buyer_email", buyer_email},
                          {"total_amount", qiming ? "88.00" : "51.85"},
                          {"items", nlohmann::json::array({line})}});
    return reply.at("task").at("task_id");
}

api::MerchantClientApi TasksFixture::api() const {
    const auto session = store_.load_session();
    return {session.base_url, session.device_id, session.device_token, std::string(core::VERSION)};
}

std::vector<nlohmann::json> TasksFixture::logged(const std::string& path) const {
    std::vector<nlohmann::json> found;
    for (const auto& entry : sandbox_.requests()) {
        if (entry.value("path", "") == path) found.push_back(entry);
    }
    return found;
}

void TasksFixture::settle() {
    wait_until([this] { return runner_.idle(); }, "the background jobs");
    process_events();
}

std::vector<std::string> TasksFixture::log_lines() const {
    std::vector<std::string> lines;
    const QTextDocument* document = tab().run_log()->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        lines.push_back(to_utf8(block.text()));
    }
    return lines;
}

bool TasksFixture::logged_line(const std::string& part) const {
    for (const std::string& line : log_lines()) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

ShownMessage TasksFixture::next_message() {
    const auto& shown = environment_.messages.shown;
    if (!wait_until([&] { return shown.size() > messages_seen_; }, "a message box")) return {};
    return shown[messages_seen_++];
}

void TasksFixture::expect_no_message_left() {
    settle();
    const auto& shown = environment_.messages.shown;
    for (std::size_t index = messages_seen_; index < shown.size(); ++index) {
        ADD_FAILURE() << "unexpected message: " << shown[index].title << " / " << shown[index].text;
    }
    messages_seen_ = shown.size();
}

std::vector<std::vector<std::string>> TasksFixture::listed() const {
    return table_cells(*tab().task_table()->model());
}

}  // namespace kestrova::ui::testing
