#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "cdp/tab.h"
#include "support/child_process.h"

namespace kestrova::test {

// The tax-site sandbox (sandbox/taxsite/server.py) in a child process, with its control endpoint.
class TaxsiteSandbox {
  public:
    TaxsiteSandbox();

    // "http://127.0.0.1:{port}".
    const std::string& url() const { return url_; }
    // One call under /__control/ (route without the prefix); the reply object.
    nlohmann::json control(const std::string& method, const std::string& route,
                           const nlohmann::json& body = nullptr) const;
    // Back to the seed state with these switches.
    void reset(const nlohmann::json& switches = nlohmann::json::object()) const;
    // The invoices issued since the reset.
    nlohmann::json invoices() const;
    // Starts a session and sets its cookie in the tab's browser.
    void log_in(cdp::Tab& tab) const;

  private:
    std::unique_ptr<ChildProcess> process_;
    std::string url_;
};

// The browser's front tab on the debugging port, with the 1366×900 page the sandbox is laid out
// for.
std::shared_ptr<cdp::Tab> attach_front_tab(int port);

// Navigates the tab (tests do; the product never does) and waits until `ready`, a page expression,
// holds on the loaded page; fails the test after 10 s.
void open_and_wait(cdp::Tab& tab, const std::string& url, const std::string& ready = "true");

}  // namespace kestrova::test
