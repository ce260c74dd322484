#include <chrono>
#include <memory>
#include <thread>

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/merchant_client_api.h"
#include "app/sync_wiring.h"
#include "store/client_store.h"
#include "support/held_clock.h"
#include "support/service_sandbox.h"
#include "support/temp_dir.h"
#include "ui/api_account_service.h"
#include "ui/login_page.h"
#include "ui/main_shell.h"
#include "ui/merchant_client_app.h"
#include "ui/qt_test_support.h"

namespace kestrova::app {
namespace {

using nlohmann::json;

bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        ui::testing::process_events();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The main window with the production wiring of the sync engine, on the service sandbox; the
// 30-second wait is the test's to let pass.
class SyncWiringTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::testing::ensure_application();
        sandbox_.control(
            "POST", "seed",
            {{"username", "shop"},
             {"password", "secret1"},
             {"subjects", {{{"name", "合肥测试科技有限公司"}, {"tax_id", "91340100MA2N0XXXXA"}}}}});
        const api::MerchantClientApi anonymous{.base_url = sandbox_.http_url()};
        const auto login = anonymous.login({"shop", "secret1", "PC", "uid-1", "0.2.75"});
        store_.save_session(sandbox_.http_url(), "shop", "secret1", login.device_id,
                            login.device_token, "shop", true);
    }

    std::unique_ptr<ui::MerchantClientApp> open_window() {
        auto env = environment_.make();
        env.default_base_url = sandbox_.http_url();
        SyncWiring::install(wiring_, env.hooks);
        return std::make_unique<ui::MerchantClientApp>(store_, true, std::move(env));
    }

    bool workers_are(int poll, int sync) const {
        return eventually([&] {
            const auto counts = wiring_->engine()->running_workers();
            return counts.poll == poll && counts.sync == sync;
        });
    }

    test::TempDir dir_;
    store::ClientStore store_{dir_ / "client.db"};
    test::ServiceSandbox sandbox_;
    ui::ApiAccountService service_;
    ui::testing::TestEnvironment environment_{service_};
    std::shared_ptr<test::HeldClock> clock_ = std::make_shared<test::HeldClock>();
    std::shared_ptr<SyncWiring> wiring_ = std::make_shared<SyncWiring>(clock_);
};

TEST_F(SyncWiringTest, EachLoginOfTheWindowRunsOnePollAndOneSyncWorker) {
    auto app = open_window();
    ASSERT_NE(wiring_->engine(), nullptr);
    ASSERT_TRUE(workers_are(1, 1));
    ASSERT_TRUE(clock_->wait_for_waiters(1));

    app->main_shell()->logout_button()->click();
    ui::testing::process_events();
    ASSERT_NE(app->login_page(), nullptr);
    EXPECT_TRUE(workers_are(0, 0));

    // Well within the 30 seconds: the clock has not let any wait pass.
    ui::testing::commit_text(app->login_page()->password_edit(), std::string("secret1"));
    app->login_page()->login_button()->click();
    ui::testing::process_events();
    ASSERT_NE(app->main_shell(), nullptr);
    EXPECT_TRUE(workers_are(1, 1));
    EXPECT_FALSE(app->worker_stop_token().stop_requested());
    app.reset();
    EXPECT_TRUE(workers_are(0, 0));
}

TEST_F(SyncWiringTest, ALogoutAndAWindowCloseReturnOnlyOnceTheWorkersHaveEnded) {
    // The service holds the long poll and the pass's fetch: the workers are inside their calls.
    for (const char* path : {"/api/client/notifications/wait/", "/api/client/requests/pending/"})
        sandbox_.add_fault({{"kind", "hold"}, {"path", path}});
    const auto held = [&](int count) {
        return eventually([&] { return sandbox_.control("GET", "faults/held")["held"] == count; });
    };
    auto app = open_window();
    ASSERT_TRUE(held(2));

    app->main_shell()->logout_button()->click();
    EXPECT_EQ(wiring_->engine()->running_workers(), sync::WorkerCounts{});

    ui::testing::commit_text(app->login_page()->password_edit(), std::string("secret1"));
    app->login_page()->login_button()->click();
    ASSERT_TRUE(held(4)) << "the first login's calls stay held at the service";
    app.reset();
    EXPECT_EQ(wiring_->engine()->running_workers(), sync::WorkerCounts{});
    sandbox_.control("POST", "faults/clear", json::object());
}

TEST_F(SyncWiringTest, ANewRequestReachesTheWindowAndItsNoticeStartsAPass) {
    auto app = open_window();
    ASSERT_TRUE(clock_->wait_for_waiters(1));
    ASSERT_TRUE(eventually([&] { return wiring_->engine()->running_workers().short_lived == 0; }));
    const std::size_t fetches_before = [&] {
        std::size_t count = 0;
        for (const json& entry : sandbox_.requests())
            count += entry["path"] == "/api/client/requests/pending/";
        return count;
    }();
    sandbox_.control("POST", "buyer_request",
                     {{"username", "shop"},
                      {"buyer", {{"name", "长轮询购方"}}},
                      {"total_amount", "66.00"},
                      {"items", {{{"product_name", "服务"}, {"amount", "66.00"}}}}});
    QPushButton* view = nullptr;
    ASSERT_TRUE(eventually([&] {
        app->process_ui_queue();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* toast = dynamic_cast<ui::NewRequestToast*>(widget))
                view = toast->view_button();
        }
        return view != nullptr;
    }));
    view->click();
    EXPECT_EQ(app->main_shell()->current_section(), "review");
    ASSERT_TRUE(eventually([&] {
        std::size_t count = 0;
        for (const json& entry : sandbox_.requests())
            count += entry["path"] == "/api/client/requests/pending/";
        return count == fetches_before + 1;
    }));
}

}  // namespace
}  // namespace kestrova::app
