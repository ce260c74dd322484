#include "taxsite/site_session.h"

#include <algorithm>
#include <stdexcept>

#include "cdp/errors.h"
#include "taxsite/site_scripts.h"

namespace kestrova::taxsite {

namespace {

// Long waits look for the login page this often.
constexpr double LOGIN_CHECK_SECONDS = 1.0;

std::chrono::milliseconds milliseconds_of(double seconds) {
    return std::chrono::milliseconds(static_cast<long long>(std::max(0.0, seconds) * 1000.0));
}

}  // namespace

SiteSession::SiteSession(std::shared_ptr<cdp::Tab> tab, Pace& pace, LineSink sink)
    : tab_(std::move(tab)), pace_(pace), sink_(std::move(sink)) {
    add_site_scripts(*tab_);
}

void SiteSession::say(const std::string& line) const {
    if (sink_) sink_(line);
}

LineSink SiteSession::swap_sink(LineSink sink) { return std::exchange(sink_, std::move(sink)); }

std::optional<cdp::Element> SiteSession::look(const cdp::Locator& locator, double seconds,
                                              bool displayed) {
    const auto start = std::chrono::steady_clock::now();
    while (true) {
        const double slice =
            std::min(std::max(0.0, seconds - seconds_since(start)), LOGIN_CHECK_SECONDS);
        auto found = displayed ? tab_->wait_displayed(locator, milliseconds_of(slice))
                               : tab_->find(locator, milliseconds_of(slice));
        if (found) return found;
        abort_if_logged_out();
        if (seconds_since(start) >= seconds) return std::nullopt;
    }
}

std::optional<cdp::Element> SiteSession::find(const cdp::Locator& locator, double seconds) {
    return look(locator, seconds, false);
}

std::optional<cdp::Element> SiteSession::wait_displayed(const cdp::Locator& locator,
                                                        double seconds) {
    return look(locator, seconds, true);
}

std::vector<cdp::Element> SiteSession::find_all(const cdp::Locator& locator) {
    return tab_->find_all(locator);
}

cdp::Element SiteSession::require(const cdp::Locator& locator, double seconds) {
    auto found = find(locator, seconds);
    if (!found) throw std::runtime_error("页面上未找到元素：" + locator.describe());
    return std::move(*found);
}

nlohmann::json SiteSession::script(std::string_view body, const nlohmann::json& args) {
    return tab_->evaluate_helpers(body, args);
}

nlohmann::json SiteSession::script_in(const PageContext& context, std::string_view body,
                                      const nlohmann::json& args) {
    return context.frame ? tab_->evaluate_helpers_in_frame(*context.frame, body, args)
                         : tab_->evaluate_helpers(body, args);
}

std::vector<PageContext> SiteSession::contexts() {
    std::vector<PageContext> all{PageContext{}};
    try {
        for (auto& frame : tab_->frames()) all.push_back(PageContext{std::move(frame)});
    } catch (const cdp::CdpError&) {
        // Without a frame list the top document is all there is to look at.
    }
    return all;
}

bool SiteSession::on_login_page() {
    try {
        return script("return M.navigation.loginPage();") == true;
    } catch (const cdp::CdpError&) {
        return false;
    }
}

void SiteSession::abort_if_logged_out() {
    if (on_login_page()) throw LoginPageShown{};
}

void SiteSession::watch_login() {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_login_check_ < std::chrono::seconds(1)) return;
    last_login_check_ = now;
    abort_if_logged_out();
}

void SiteSession::mark_submitted() {
    if (before_submit_) before_submit_();
    submitted_ = true;
    pace_.hold_stops();
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string css_string(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '\n') {
            quoted += "\\a ";
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string xpath_string(std::string_view text) {
    const auto quoted = [](std::string_view part, char quote) {
        std::string literal(1, quote);
        literal.append(part);
        literal += quote;
        return literal;
    };
    if (text.find('"') == std::string_view::npos) return quoted(text, '"');
    if (text.find('\'') == std::string_view::npos) return quoted(text, '\'');
    // Both quotes: concat("a", '"', "b").
    std::string joined = "concat(";
    std::size_t start = 0;
    while (true) {
        const auto quote = text.find('"', start);
        joined += quoted(text.substr(start, quote - start), '"');
        if (quote == std::string_view::npos) break;
        joined += ", '\"', ";
        start = quote + 1;
    }
    return joined + ")";
}

bool click_native_or_script(cdp::Element& element) {
    try {
        element.click();
        return true;
    } catch (const cdp::ElementDetachedError&) {
        throw;
    } catch (const cdp::CdpError&) {
        element.click_by_script();
        return false;
    }
}

}  // namespace kestrova::taxsite
