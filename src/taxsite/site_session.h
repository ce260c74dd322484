#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cdp/element.h"
#include "cdp/locator.h"
#include "cdp/tab.h"
#include "taxsite/pace.h"

namespace kestrova::taxsite {

// Where a step's progress lines go.
using LineSink = std::function<void(const std::string&)>;

// Thrown when a look-up finds nothing and the tab turns out to be on the tax site's login page
// (the merchant's session ran out). Like StopRequested it is no std::exception: it passes the
// steps' error guards and only the flow driver turns it into its outcome.
struct LoginPageShown {};

// The top document (no frame) or one frame of the tab.
struct PageContext {
    std::optional<cdp::FrameInfo> frame;
};

// What every tax-site step works with: the tab, the pace, the step's line sink and the mark that
// the form was submitted. One invoice attempt, one thread.
class SiteSession {
  public:
    SiteSession(std::shared_ptr<cdp::Tab> tab, Pace& pace, LineSink sink = nullptr);

    cdp::Tab& tab() { return *tab_; }
    Pace& pace() { return pace_; }

    // Writes a progress line to the current sink.
    void say(const std::string& line) const;
    // Replaces the sink; answers the previous one.
    LineSink swap_sink(LineSink sink);

    // Look-ups waiting up to `seconds` (at least one look). A look-up that finds nothing, and every
    // second of a longer wait, checks for the login page and throws LoginPageShown on it.
    std::optional<cdp::Element> find(const cdp::Locator& locator, double seconds);
    std::optional<cdp::Element> wait_displayed(const cdp::Locator& locator, double seconds);
    std::vector<cdp::Element> find_all(const cdp::Locator& locator);
    // find, failing with an error that names the locator when nothing shows up.
    cdp::Element require(const cdp::Locator& locator, double seconds);

    // A page function call (body sees the DOM helpers as K, the site modules as M, and args) in
    // the top document or in a context; answers its plain value.
    nlohmann::json script(std::string_view body,
                          const nlohmann::json& args = nlohmann::json::array());
    nlohmann::json script_in(const PageContext& context, std::string_view body,
                             const nlohmann::json& args = nlohmann::json::array());
    // The top document, then the tab's frames in order.
    std::vector<PageContext> contexts();

    // Whether the tab shows the login page; false when it cannot be told.
    bool on_login_page();
    void abort_if_logged_out();
    // For waiting loops: abort_if_logged_out at most once a second.
    void watch_login();

    // Runs at the start of mark_submitted, before the press; when it throws, the session is not
    // marked and the form must not be submitted.
    void set_before_submit(std::function<void()> before_submit) {
        before_submit_ = std::move(before_submit);
    }
    // The invoice form is being submitted: from now on the attempt's outcome must say so, and
    // stops no longer interrupt pauses.
    void mark_submitted();
    bool submitted() const { return submitted_; }

  private:
    std::optional<cdp::Element> look(const cdp::Locator& locator, double seconds, bool displayed);

    std::shared_ptr<cdp::Tab> tab_;
    Pace& pace_;
    LineSink sink_;
    std::function<void()> before_submit_;
    bool submitted_ = false;
    std::chrono::steady_clock::time_point last_login_check_{};
};

// Seconds since `start` on the monotonic clock.
double seconds_since(std::chrono::steady_clock::time_point start);

// A CSS attribute-selector value and an XPath string literal of any text.
std::string css_string(std::string_view text);
std::string xpath_string(std::string_view text);

// Clicks natively, or by page script when that fails; answers true for the native click.
bool click_native_or_script(cdp::Element& element);

}  // namespace kestrova::taxsite
