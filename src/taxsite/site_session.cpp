#include "taxsite/site_session.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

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

SiteSession::SiteSession(std::shared_ptr<cdp::Tab> tab, Pace& pace, LineSink sink,
                         SiteTimeouts timeouts)
    : tab_(std::move(tab)), pace_(pace), sink_(std::move(sink)), timeouts_(timeouts) {
    add_site_scripts(*tab_);
    tab_->set_wait_clock(pace_.clock());
    tab_->set_wait_stop(pace_.wait_stop());
    // A prompt that came over the form since the last wait is cleared before a click gives up.
    tab_->set_cover_handler([this] {
        if (!interruption_ || submitted_) return false;
        handle_interruptions(true);
        return true;
    });
}

SiteSession::~SiteSession() {
    tab_->set_cover_handler(nullptr);
    tab_->set_wait_stop({});
    tab_->set_wait_clock(nullptr);
}

void SiteSession::say(const std::string& line) const {
    if (sink_) sink_(line);
}

LineSink SiteSession::swap_sink(LineSink sink) { return std::exchange(sink_, std::move(sink)); }

std::optional<cdp::Element> SiteSession::look(const cdp::Locator& locator, double seconds,
                                              bool displayed) {
    const auto start = pace_.now();
    while (true) {
        handle_interruptions();
        const double slice =
            std::min(std::max(0.0, seconds - pace_.seconds_since(start)), LOGIN_CHECK_SECONDS);
        auto found = displayed ? tab_->wait_displayed(locator, milliseconds_of(slice))
                               : tab_->find(locator, milliseconds_of(slice));
        if (found) return found;
        abort_if_logged_out();
        if (pace_.seconds_since(start) >= seconds) return std::nullopt;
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

void SiteSession::handle_interruptions(bool now) {
    if (!interruption_ || interrupting_ || submitted_) return;
    const auto time = pace_.now();
    if (!now && last_interruption_check_ &&
        time - *last_interruption_check_ < INTERRUPTION_INTERVAL) {
        return;
    }
    last_interruption_check_ = time;
    // The handler's own waits must not run it again.
    interrupting_ = true;
    try {
        interruption_();
    } catch (...) {
        interrupting_ = false;
        throw;
    }
    interrupting_ = false;
}

bool SiteSession::poll(double seconds, const std::function<bool()>& look) {
    return cdp::poll_until(*pace_.clock(), pace_.wait_stop(), milliseconds_of(seconds),
                           WAIT_INTERVAL, [&] {
                               handle_interruptions();
                               if (look()) return true;
                               watch_login();
                               return false;
                           });
}

void SiteSession::timed_out(const std::string& what, double seconds, const std::string& detail) {
    last_timeout_ = what;
    say(fmt::format("⏱️ 等待 {:.1f} 秒仍未等到：{}{}", seconds, what,
                    detail.empty() ? "" : "（" + detail + "）"));
}

std::optional<nlohmann::json> SiteSession::await(const PageCondition& condition, double seconds,
                                                 const PageContext& context) {
    std::optional<nlohmann::json> previous;
    std::optional<nlohmann::json> held;
    std::string error;
    const bool met = poll(seconds, [&] {
        nlohmann::json answer;
        try {
            answer = script_in(context, condition.body, condition.args);
            error.clear();
        } catch (const cdp::TargetClosedError&) {
            throw;
        } catch (const cdp::CdpError& failure) {
            error = failure.what();
        }
        if (answer.is_null() || answer == false) {
            previous.reset();
            return false;
        }
        if (condition.settled && previous != answer) {
            previous = answer;
            return false;
        }
        held = std::move(answer);
        return true;
    });
    if (met) return held;
    timed_out(condition.what, seconds, error);
    return std::nullopt;
}

std::optional<cdp::Element> SiteSession::await_ready(const cdp::Locator& locator, double seconds) {
    const nlohmann::json locator_json = locator;
    nlohmann::json last;
    nlohmann::json previous_box;
    std::optional<cdp::Element> element;
    const bool met = poll(seconds, [&] {
        try {
            last = script("return K.readiness(args[0]);", nlohmann::json::array({locator_json}));
        } catch (const cdp::TargetClosedError&) {
            throw;
        } catch (const cdp::CdpError&) {
            last = nullptr;
        }
        if (!last.is_object() || last.value("enabled", false) != true ||
            last.value("topmost", false) != true) {
            previous_box = nullptr;
            return false;
        }
        if (last["box"] != previous_box) {
            previous_box = last["box"];
            return false;
        }
        element = tab_->wait_displayed(locator, std::chrono::milliseconds(0));
        return element.has_value();
    });
    if (met) return element;
    std::string detail;
    if (!last.is_object()) {
        detail = "未显示";
    } else if (last.value("enabled", false) != true) {
        detail = "不可用";
    } else if (last.value("topmost", false) != true) {
        detail = "被 " + last.value("covered_by", std::string()) + " 遮挡";
    } else {
        detail = "位置仍在变化";
    }
    timed_out(locator.describe() + " 可点击", seconds, detail);
    return std::nullopt;
}

bool SiteSession::await_gone(const cdp::Locator& locator, double seconds) {
    return await({locator.describe() + " 消失",
                  "return K.firstRelated(args[0], null, null, 0, true) ? null : true;",
                  nlohmann::json::array({nlohmann::json(locator)})},
                 seconds)
        .has_value();
}

bool SiteSession::await_idle(double seconds, const PageContext& context) {
    const auto idle = [&] {
        try {
            return script_in(context, "return K.pageIdle(args[0]);",
                             nlohmann::json::array({IDLE_QUIET_MS})) == true;
        } catch (const cdp::TargetClosedError&) {
            throw;
        } catch (const cdp::CdpError&) {
            return false;
        }
    };
    return poll(seconds, idle);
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
    const auto now = pace_.now();
    if (last_login_check_ && now - *last_login_check_ < std::chrono::seconds(1)) return;
    last_login_check_ = now;
    abort_if_logged_out();
}

void SiteSession::mark_submitted() {
    handle_interruptions(true);
    if (before_submit_) before_submit_();
    submitted_ = true;
    pace_.hold_stops();
    tab_->set_wait_stop({});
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
    } catch (const cdp::ElementCoveredError&) {
        // A script click would reach the element under whatever covers it: never.
        throw;
    } catch (const cdp::CdpError&) {
        element.click_by_script();
        return false;
    }
}

}  // namespace kestrova::taxsite
