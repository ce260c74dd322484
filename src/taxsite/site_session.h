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

// The longest waits for the site. Tests shorten them so as not to wait them out; a real run keeps
// these.
struct SiteTimeouts {
    double identity_confirm_seconds = 15.0;  // the new identity to show after a switch
    double pdf_button_seconds = 30.0;        // the result page's download button after the press
    double pdf_file_seconds = 30.0;          // the PDF file after its button was clicked
};

// A condition on the page: a page function (it sees K, M and args like SiteSession::script) that
// answers null or false while the condition does not hold, and any other plain value once it does.
struct PageCondition {
    std::string what;  // what is waited for, as the run log says it: "【普通发票】选项出现"
    std::string body;
    nlohmann::json args = nlohmann::json::array();
    // Held only when two looks in a row give the same answer: a list or a box that has settled.
    bool settled = false;
};

// What every tax-site step works with: the tab, the pace, the step's line sink and the mark that
// the form was submitted. One invoice attempt, one thread.
class SiteSession {
  public:
    // The tab's waits run on the pace's clock and end at its stop while the session lasts.
    SiteSession(std::shared_ptr<cdp::Tab> tab, Pace& pace, LineSink sink = nullptr,
                SiteTimeouts timeouts = {});
    ~SiteSession();
    SiteSession(const SiteSession&) = delete;
    SiteSession& operator=(const SiteSession&) = delete;

    cdp::Tab& tab() { return *tab_; }
    Pace& pace() { return pace_; }
    const SiteTimeouts& timeouts() const { return timeouts_; }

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

    // Waits up to `seconds` for the condition, looking every WAIT_INTERVAL whatever the pace, and
    // answers its value; at the time-out writes what it waited for and answers nothing. An
    // evaluation error counts as "not yet" (the page may be between documents); a closed tab ends
    // the wait with its error.
    std::optional<nlohmann::json> await(const PageCondition& condition, double seconds,
                                        const PageContext& context = {});
    // The locator's first displayed match once it is enabled, in the same place on two looks and
    // the topmost element at its centre (what covers it is written at the time-out).
    std::optional<cdp::Element> await_ready(const cdp::Locator& locator, double seconds);
    // Until no match of the locator is displayed any more (a dialog or drawer gone).
    bool await_gone(const cdp::Locator& locator, double seconds);
    // Until the page shows no pending short timer, request or recent change, up to `seconds`;
    // false at the time-out (a page that is never idle is not an error by itself).
    bool await_idle(double seconds, const PageContext& context = {});
    // What the last wait that timed out waited for; empty when none did.
    const std::string& last_timeout() const { return last_timeout_; }

    static constexpr std::chrono::milliseconds WAIT_INTERVAL{50};
    // How long the page must stay unchanged to count as idle.
    static constexpr int IDLE_QUIET_MS = 150;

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

    // Handles what the site may put over the form at any moment (the missing-bank-account prompt).
    // Until the form is submitted it runs during every wait and look-up, at most every
    // INTERRUPTION_INTERVAL, when a click finds its element covered, and once more right before
    // the press; it throws when it cannot clear the form.
    void set_interruption(std::function<void()> handle) { interruption_ = std::move(handle); }
    static constexpr std::chrono::milliseconds INTERRUPTION_INTERVAL{200};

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
    // Runs the interruption handler when it is due (always when `now` is set).
    void handle_interruptions(bool now = false);
    bool poll(double seconds, const std::function<bool()>& look);
    void timed_out(const std::string& what, double seconds, const std::string& detail);
    std::optional<cdp::Element> look(const cdp::Locator& locator, double seconds, bool displayed);

    std::shared_ptr<cdp::Tab> tab_;
    Pace& pace_;
    LineSink sink_;
    SiteTimeouts timeouts_;
    std::function<void()> interruption_;
    bool interrupting_ = false;
    std::optional<cdp::WaitClock::TimePoint> last_interruption_check_;
    std::function<void()> before_submit_;
    bool submitted_ = false;
    std::string last_timeout_;
    std::optional<cdp::WaitClock::TimePoint> last_login_check_;
};

// A CSS attribute-selector value and an XPath string literal of any text.
std::string css_string(std::string_view text);
std::string xpath_string(std::string_view text);

// Clicks natively, or by page script when that fails; answers true for the native click. An
// element that something covers is not clicked at all (cdp::ElementCoveredError).
bool click_native_or_script(cdp::Element& element);

}  // namespace kestrova::taxsite
