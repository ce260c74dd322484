#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "api/merchant_client_api.h"
#include "app/sync_wiring.h"
#include "qt_test_support.h"
#include "settings_test_support.h"
#include "store/client_store.h"
#include "support/held_clock.h"
#include "support/service_sandbox.h"
#include "support/temp_dir.h"
#include "ui/api_account_service.h"
#include "ui/merchant_client_app.h"
#include "ui/review_section.h"

class QWidget;

namespace kestrova::ui::testing {

// One line as a buyer submits it.
nlohmann::json buyer_line(const std::string& product, const std::string& quantity,
                          const std::string& unit_price, const std::string& amount);

// The sandbox with a merchant (one subject, one product) logged in on this data folder, and the
// main window with the review section and the production sync engine in its hooks. The periodic
// pass waits on a held clock: after the start-up pass only the long poll and the section's own
// actions reach the service.
class ReviewFixture : public ::testing::Test {
  protected:
    static constexpr const char* ACCOUNT = "审核测试商户";
    static constexpr const char* PASSWORD = "password1";
    static constexpr const char* SUBJECT = "合肥启明信息技术有限公司";

    void SetUp() override;
    void TearDown() override;

    // A buyer's request at the service; its id. One line of the amount when none are given.
    std::string submit(const std::string& buyer, const std::string& total,
                       nlohmann::json lines = nullptr, const std::string& note = "");
    void open_window();
    ReviewView& view() const;
    // The service's copy of the request, and the account as the service holds it.
    nlohmann::json service_request(const std::string& id) const;
    nlohmann::json account_state() const;
    // A client of this merchant's device, to act at the service as another device would.
    api::MerchantClientApi api() const;

    // The review table's cells, row by row, and the ids in table order.
    std::vector<std::vector<std::string>> rows() const;
    std::vector<std::string> row_ids() const;
    bool wait_for_rows(std::size_t count);
    // Until the start-up pass has ended and the periodic pass waits.
    void wait_for_quiet_engine();
    std::string status() const;

    // Mouse and keys as the merchant uses them.
    void click_cell(int row, int column);
    void double_click_cell(int row, int column);
    void click_heading(int column);
    void press_key(QWidget* target, int key);

    ShownMessage next_message() { return messages_.next(); }
    void expect_no_message_left() {
        process_events();
        messages_.expect_none_left();
    }

    test::TempDir dir_;
    store::ClientStore store_{dir_ / "client.db"};
    test::ServiceSandbox sandbox_;
    ApiAccountService service_;
    TestEnvironment environment_{service_};
    ScriptedPrompts prompts_;
    std::shared_ptr<test::HeldClock> clock_ = std::make_shared<test::HeldClock>();
    std::shared_ptr<app::SyncWiring> wiring_ = std::make_shared<app::SyncWiring>(clock_);
    std::string subject_id_;
    std::string product_id_;
    std::unique_ptr<MerchantClientApp> app_;
    // The status bar's clock, moved by the test.
    ServerConnection::Clock::time_point steady_time_ = ServerConnection::Clock::now();

  private:
    MessageReader messages_{environment_.messages};
};

}  // namespace kestrova::ui::testing
