#include "taxsite/site_flow_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "cdp/endpoints.h"
#include "cdp/errors.h"
#include "core/data_dir_layout.h"
#include "core/text.h"

namespace kestrova::taxsite {

namespace {

using namespace std::chrono_literals;

SiteBrowser* shared = nullptr;

class SiteBrowserEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        shared = new SiteBrowser;
        const auto pages = cdp::page_targets(cdp::list_targets(shared->chromium.port(), 1500ms));
        ASSERT_FALSE(pages.empty());
        shared->tab = cdp::Tab::attach(shared->chromium.port(), pages.front().id);
        shared->tab->call(
            "Emulation.setDeviceMetricsOverride",
            {{"width", 1366}, {"height", 900}, {"deviceScaleFactor", 1}, {"mobile", false}});
    }
    void TearDown() override {
        delete shared;
        shared = nullptr;
    }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new SiteBrowserEnvironment);

// Page delays of the sandbox at a fifth: quick, yet every page step still comes late.
const nlohmann::json TEST_SWITCHES = {{"delay_scale", 0.2}, {"bank_prompt", "never"}};

}  // namespace

SiteBrowser& site_browser() { return *shared; }

void SiteFlowTest::SetUp() {
    pdf_dir = core::invoice_pdf_root(data.path()) / "2026-07-15";
    options.pace.factor = 0.0;
    options.data_dir = data.path();
    auto& tab = *site_browser().tab;
    tab.call("Page.navigate", {{"url", "about:blank"}});
    tab.call("Network.clearBrowserCookies", nlohmann::json::object());
    reset_site();
}

void SiteFlowTest::reset_site(const nlohmann::json& switches) {
    auto all = TEST_SWITCHES;
    all.update(switches);
    site_browser().sandbox.reset(all);
}

void SiteFlowTest::open(const std::string& path, const std::string& ready) {
    auto& browser = site_browser();
    browser.sandbox.log_in(*browser.tab);
    browser.tab->call("Page.navigate", {{"url", browser.sandbox.url() + path}});
    for (int attempt = 0; attempt < 400; ++attempt) {
        try {
            if (browser.tab->evaluate("document.readyState === 'complete' && !!(" + ready + ")") ==
                true) {
                return;
            }
        } catch (const cdp::CdpError&) {
            // The old document went away while asked.
        }
        std::this_thread::sleep_for(25ms);
    }
    FAIL() << "page not ready: " << path;
}

void SiteFlowTest::open_workbench() { open("/loginb/", "document.querySelector('.leftTopItem')"); }

void SiteFlowTest::open_hall() {
    open("/invoice-business/", "document.querySelector('.second-level-header__left-title')");
}

void SiteFlowTest::open_form() {
    open("/blue-invoice-makeout/invoice-makeout",
         "[...document.querySelectorAll('.t-drawer')].some((d) => "
         "d.textContent.includes('选择开具信息'))");
}

store::InvoiceTask SiteFlowTest::task_for(const std::string& seller, const std::string& buyer,
                                          const std::string& buyer_tax_id) {
    store::InvoiceTask task;
    task.task_id = "task-1";
    task.buyer_name = buyer;
    task.buyer_tax_id = buyer_tax_id;
    task.total_amount = "51.85";
    task.invoice_subject_name = seller;
    task.invoice_subject_bank_name = "中国银行芜湖分行";
    task.invoice_subject_bank_account = "6216600000000001";
    task.items = {core::InvoiceLine{.product_name = "蔬菜",
                                    .search_keyword = "*蔬菜*蔬菜",
                                    .spec = "500g",
                                    .unit = "千克",
                                    .quantity = "160",
                                    .unit_price = "0.32",
                                    .amount = "51.85"}};
    return task;
}

TaxSiteFlowResult SiteFlowTest::run(const store::InvoiceTask& task, bool bank_prompt,
                                    std::stop_token stop) {
    return run_tax_site_flow(
        site_browser().tab, task, pdf_dir,
        [this](const std::string& line) {
            lines.push_back(line);
            // KESTROVA_FLOW_LOG=1 shows the run log while a test runs.
            if (std::getenv("KESTROVA_FLOW_LOG") != nullptr)
                std::fprintf(stderr, "%s\n", line.c_str());
        },
        std::move(stop), bank_prompt, options);
}

bool SiteFlowTest::logged(const std::string& part) const {
    for (const auto& line : lines) {
        if (core::contains(line, part)) return true;
    }
    return false;
}

std::string SiteFlowTest::log_text() const {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

}  // namespace kestrova::taxsite
