#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "offline_account_service.h"
#include "qt_test_support.h"
#include "settings_test_support.h"
#include "store/client_store.h"
#include "support/service_sandbox.h"
#include "support/temp_dir.h"
#include "support/thread_runner.h"
#include "taxsite/browser_fakes.h"
#include "ui/merchant_client_app.h"
#include "ui/tasks_section.h"
#include "ui/tasks_tab.h"

namespace kestrova::ui::testing {

// Two subjects that are also taxpayers of the tax-site sandbox (same names, numbers and banks).
inline constexpr const char* QINGHE = "安徽青禾农产品有限公司";
inline constexpr const char* QIMING = "合肥启明信息技术有限公司";

// The sandbox service with a seeded account, a data folder logged in to it with its subjects
// cached, and the main window with the tasks section. Background work runs on real threads.
class TasksFixture : public ::testing::Test {
  protected:
    static constexpr const char* ACCOUNT = "开票测试商户";
    static constexpr const char* PASSWORD = "password1";

    void SetUp() override;
    void TearDown() override;

    // The section's environment; tests change it before open_window.
    TasksEnvironment& tasks_environment() { return tasks_environment_; }
    // A computer and browser port that the test chooses, for the browser manager.
    void use_fake_browser();
    void open_window();
    TasksTab& tab() const;

    // A task made in the service's web console for the subject (0: 青禾, 1: 启明); its id.
    std::string console_task(int subject, const std::string& buyer_name,
                             const std::string& buyer_email = "",
                             const std::string& buyer_tax_id = "");
    const std::vector<std::string>& subject_ids() const { return subject_ids_; }
    api::MerchantClientApi api() const;
    std::vector<nlohmann::json> logged(const std::string& path) const;

    // Every background job has ended and what it posted has been handled.
    void settle();
    // The run log's lines as shown; whether one of them contains the text.
    std::vector<std::string> log_lines() const;
    bool logged_line(const std::string& part) const;
    // The next message box; fails when none comes.
    ShownMessage next_message();
    void expect_no_message_left();
    // The cells of the task list.
    std::vector<std::vector<std::string>> listed() const;

    test::TempDir dir_;
    store::ClientStore store_{dir_ / "client.db"};
    test::ServiceSandbox sandbox_;
    OfflineAccountService service_;
    TestEnvironment environment_{service_};
    ScriptedPrompts prompts_;
    // "强制尝试" (true) or "退出自动开票" (false) for each old-browser dialog, and its messages.
    std::deque<bool> old_browser_answers_;
    std::vector<std::string> old_browser_messages_;
    // The answers to the question before leaving stops a run, and the questions asked.
    std::deque<bool> leave_answers_;
    std::vector<std::string> leave_questions_;
    std::shared_ptr<test::FakeBrowserHost> host_ = std::make_shared<test::FakeBrowserHost>();
    std::shared_ptr<test::FakeDebuggingPort> port_ = std::make_shared<test::FakeDebuggingPort>();
    std::shared_ptr<test::FakeClock> clock_ = std::make_shared<test::FakeClock>();
    int result_syncs_ = 0;
    int delivery_wakes_ = 0;
    ThreadRunner runner_;
    std::unique_ptr<MerchantClientApp> app_;

  private:
    TasksEnvironment tasks_environment_;
    std::vector<std::string> subject_ids_;
    std::size_t messages_seen_ = 0;
};

}  // namespace kestrova::ui::testing
