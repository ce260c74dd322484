#include "taxsite/site_flow_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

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
        shared->tab = test::attach_front_tab(shared->chromium.port());
    }
    void TearDown() override {
        delete shared;
        shared = nullptr;
    }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new SiteBrowserEnvironment);

// Page delays of the sandbox at a fifth: quick, yet every page step still comes late. On top, the
// sandbox's unkind mode: up to 300 ms more on every render and reaction, hidden stale copies of
// lists and dialogs, open lists that render again. Seeded, so that a failure replays.
const nlohmann::json TEST_SWITCHES = {
    {"delay_scale", 0.2}, {"bank_prompt", "never"}, {"jitter_ms", 300}, {"jitter_seed", 25}};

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
    test::open_and_wait(*browser.tab, browser.sandbox.url() + path, ready);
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

TaxSiteFlowResult SiteFlowTest::run(const model::InvoiceTask& task, std::stop_token stop) {
    return run_tax_site_flow(
        site_browser().tab, task, pdf_dir,
        [this](const std::string& line) {
            lines.push_back(line);
            // KESTROVA_FLOW_LOG=1 shows the run log while a test runs.
            if (std::getenv("KESTROVA_FLOW_LOG") != nullptr)
                std::fprintf(stderr, "%s\n", line.c_str());
        },
        std::move(stop), options);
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
