#include "taxsite/taxsite_sandbox.h"

#include <stdexcept>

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

}  // namespace kestrova::test
