#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cdp/browser_session.h"
#include "cdp/tab.h"
#include "model/invoice_task.h"
#include "support/temp_dir.h"
#include "taxsite/flow_driver.h"
#include "taxsite/sample_task.h"
#include "taxsite/taxsite_sandbox.h"

namespace kestrova::taxsite {

inline constexpr const char* SELLER_QINGHE = "安徽青禾农产品有限公司";
inline constexpr const char* SELLER_QIMING = "合肥启明信息技术有限公司";
inline constexpr const char* SELLER_HENGTONG = "芜湖恒通金属制品有限公司";
inline constexpr const char* KNOWN_BUYER = "上海明远贸易有限公司";
inline constexpr const char* KNOWN_BUYER_TAX_ID = "91310000MA1MY0001A";

// The program's one headless Chromium (a 1366×900 page) and one tax-site sandbox.
struct SiteBrowser {
    test::TaxsiteSandbox sandbox;
    test::ChromiumSession chromium;
    std::shared_ptr<cdp::Tab> tab;
};
SiteBrowser& site_browser();

// A test of the flow against the sandbox: fresh site state and cookies, a fresh data directory,
// the flow at pace 0, its lines collected.
class SiteFlowTest : public ::testing::Test {
  protected:
    void SetUp() override;

    // Resets the sandbox with the test switches plus these.
    void reset_site(const nlohmann::json& switches = nlohmann::json::object());
    // Logs in and opens the address; waits until the page answers `ready` (a page expression).
    void open(const std::string& path, const std::string& ready);
    void open_workbench();
    void open_hall();
    // An empty form with its ticket panel on screen.
    void open_form();

    static model::InvoiceTask task_for(const std::string& seller, const std::string& buyer,
                                       const std::string& buyer_tax_id) {
        return vegetable_task(seller, buyer, buyer_tax_id);
    }
    TaxSiteFlowResult run(const model::InvoiceTask& task, std::stop_token stop = {});

    bool logged(const std::string& part) const;
    std::string log_text() const;
    nlohmann::json invoices() const { return site_browser().sandbox.invoices(); }
    std::string tab_url() const { return site_browser().tab->url(); }

    test::TempDir data;
    std::filesystem::path pdf_dir;
    TaxSiteFlowOptions options;
    std::vector<std::string> lines;
};

// A flow test that expects the flow to end with one error type.
class FlowOutcomeTest : public SiteFlowTest {
  protected:
    model::InvoiceTask task = task_for(SELLER_QINGHE, KNOWN_BUYER, KNOWN_BUYER_TAX_ID);

    // The flow's error of type Error; fails the test when another outcome came.
    template <typename Error>
    std::optional<Error> outcome_of(std::stop_token stop = {}) {
        try {
            run(task, std::move(stop));
            ADD_FAILURE() << "the invoice was issued\n" << log_text();
        } catch (const Error& error) {
            return error;
        } catch (const std::exception& error) {
            ADD_FAILURE() << "another outcome: " << error.what() << "\n" << log_text();
        }
        return std::nullopt;
    }
};

}  // namespace kestrova::taxsite
