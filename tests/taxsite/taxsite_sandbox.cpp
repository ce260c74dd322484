#include "taxsite/taxsite_sandbox.h"

#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "cdp/endpoints.h"
#include "cdp/errors.h"

#include "support/http_client.h"
#include "support/temp_dir.h"

namespace kestrova::test {

TaxsiteSandbox::TaxsiteSandbox() {
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        system_python(), (source_root() / "sandbox" / "taxsite" / "server.py").string()});
    const auto line = process_->read_line();
    if (!line || line->rfind("http://127.0.0.1:", 0) != 0) {
        throw std::runtime_error("the tax-site sandbox did not report its address");
    }
    url_ = *line;
}

nlohmann::json TaxsiteSandbox::control(const std::string& method, const std::string& route,
                                       const nlohmann::json& body) const {
    return sandbox_control(method, url_ + "/__control/" + route, body);
}

void TaxsiteSandbox::reset(const nlohmann::json& switches) const {
    control("POST", "reset", {{"switches", switches}});
}

nlohmann::json TaxsiteSandbox::invoices() const { return control("GET", "invoices")["invoices"]; }

void TaxsiteSandbox::log_in(cdp::Tab& tab) const {
    const auto session = control("POST", "login");
    tab.call("Network.setCookie",
             {{"name", session["cookie_name"]}, {"value", session["cookie_value"]}, {"url", url_}});
}

std::shared_ptr<cdp::Tab> attach_front_tab(int port) {
    const auto pages = cdp::page_targets(cdp::list_targets(port, std::chrono::milliseconds(1500)));
    if (pages.empty()) throw std::runtime_error("the browser lists no page");
    auto tab = cdp::Tab::attach(port, pages.front().id);
    tab->call("Emulation.setDeviceMetricsOverride",
              {{"width", 1366}, {"height", 900}, {"deviceScaleFactor", 1}, {"mobile", false}});
    return tab;
}

void open_and_wait(cdp::Tab& tab, const std::string& url, const std::string& ready) {
    tab.call("Page.navigate", {{"url", url}});
    for (int attempt = 0; attempt < 400; ++attempt) {
        try {
            if (tab.evaluate("document.readyState === 'complete' && !!(" + ready + ")") == true) {
                return;
            }
        } catch (const cdp::CdpError&) {
            // The old document went away while asked.
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    FAIL() << "page not ready: " << url;
}

}  // namespace kestrova::test
