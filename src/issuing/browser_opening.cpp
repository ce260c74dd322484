/*
 * Brings the tax browser from nothing, or from an existing manager, to an open window.
 * open_section_browser builds a manager if it was given none, puts it through the preflight, opens
 * it and reports the result through events. Questions to the merchant go through BrowserQuestions,
 * and the answer decides whether opening is tried at all. Exceptions from building or opening
 * become a failed outcome with their text, so the caller handles one result type.
 */
#include "issuing/browser_opening.h"

#include "core/data_dir_layout.h"
#include "issuing/store_tax_config.h"

namespace kestrova::issuing {

// Edge wins when both are installed. It is also the answer when neither is, so the result does not
// prove that the browser exists.
std::string default_browser_choice(taxsite::BrowserHost& host) {
    if (taxsite::find_browser_executable(host, taxsite::BROWSER_EDGE)) return taxsite::BROWSER_EDGE;
    if (taxsite::find_browser_executable(host, taxsite::BROWSER_CHROME)) {
        return taxsite::BROWSER_CHROME;
    }
    return taxsite::BROWSER_EDGE;
}

std::string browser_choice_label(const std::string& choice, bool installed) {
    return taxsite::browser_display_names().at(choice) + (installed ? "（已安装）" : "（未安装）");
}

std::shared_ptr<taxsite::BrowserManager> build_browser_manager(const BrowserSetup& setup,
                                                               const std::string& subject_id,
                                                               const RunLog& log) {
    ClientStoreTaxConfig tax_config(setup.store);
    model::TaxConfig config;
    try {
        config = taxsite::resolve_browser_tax_config(
            tax_config, subject_id, [&setup] { return setup.api.fetch_tax_regions(); });
    } catch (const api::MerchantClientApiError& error) {
        log(std::string("同步税局网址失败: ") + error.what());
        // If the regions cannot be fetched, the configuration in the store is used instead, so a
        // failing API alone does not prevent the browser from opening.
        config = setup.store.load_tax_config();
    }
    // Null means that no tax address is known; open_section_browser turns it into no_address.
    if (config.tax_url.empty()) return nullptr;
    return std::make_shared<taxsite::BrowserManager>(
        config.tax_url, setup.chrome_port, setup.data_dir / core::BROWSER_PROFILE_DIR_NAME,
        setup.browser_choice, log,
        setup.dependencies ? setup.dependencies() : taxsite::BrowserManager::system_dependencies());
}

bool confirm_browser_preflight(taxsite::BrowserManager& manager, BrowserQuestions& questions,
                               const RunLog& log) {
    const taxsite::BrowserPreflightResult result = manager.preflight_browser();
    if (result.status == "ok") return true;
    if (result.status == "unsupported") {
        const std::string message =
            result.message.empty() ? "当前浏览器无法支持自动开票，请联系客服协助" : result.message;
        log("浏览器检测：" + message);
        questions.browser_unsupported(message);
        return false;
    }
    if (result.status == "old_but_tryable") {
        const std::string message = result.message.empty()
                                        ? "当前电脑系统或浏览器版本较老，可能无法稳定完成自动开票。"
                                        : result.message;
        if (questions.try_old_browser(message)) {
            // The approval is given to the manager before this returns true, because
            // open_tax_browser calls open_browser on the same manager right afterwards.
            manager.approve_old_browser_once();
            log("浏览器检测：用户选择强制尝试，将继续启动税局浏览器。");
            return true;
        }
        log("浏览器检测：用户选择退出自动开票，已停止本次操作。");
        return false;
    }
    // Any status other than the three above stops here, so an unfamiliar result never starts the
    // browser.
    log("浏览器检测：结果未知，已停止本次操作。");
    return false;
}

BrowserOpenAttempt open_tax_browser(taxsite::BrowserManager& manager, BrowserQuestions& questions,
                                    const RunLog& log) {
    if (!confirm_browser_preflight(manager, questions, log)) return {};
    try {
        manager.open_browser();
    } catch (const std::exception& error) {
        return {BrowserOpenAttempt::Outcome::failed, error.what()};
    }
    return {BrowserOpenAttempt::Outcome::opened, {}};
}

BrowserOpened browser_opened(const taxsite::BrowserManager& manager,
                             const std::string& selected_choice) {
    BrowserOpened opened;
    // The manager may end up with another browser than the selected one. With Edge selected and
    // Chrome active, changed_choice becomes Chrome; when they match it stays unset.
    if (manager.active_browser_choice() != selected_choice) {
        opened.changed_choice = manager.active_browser_choice();
    }
    opened.fallback_message = manager.last_fallback_message();
    return opened;
}

TaxBrowserOpening open_section_browser(const BrowserSetup& setup,
                                       std::shared_ptr<taxsite::BrowserManager> manager,
                                       const std::string& subject_id, BrowserQuestions& questions,
                                       const RunEvents& events) {
    // A copy: a manager built here keeps its log for as long as it lives.
    const RunLog log = [events](const std::string& line) { events(RunLogLine{line}); };
    TaxBrowserOpening opening;
    if (!manager) {
        try {
            manager = build_browser_manager(setup, subject_id, log);
        } catch (const std::exception& error) {
            return {TaxBrowserOpening::Outcome::failed, nullptr, error.what()};
        }
        if (!manager) return {TaxBrowserOpening::Outcome::no_address, nullptr, {}};
        // Sent before the browser is opened, so the receiver has the new manager even if the
        // merchant declines or opening fails, and can pass it in again next time. A manager that
        // was passed in is not announced.
        events(BrowserKept{manager});
    }
    // Set before the attempt, so the declined and failed results carry the manager as well.
    opening.manager = manager;
    const BrowserOpenAttempt attempt = open_tax_browser(*manager, questions, log);
    if (attempt.outcome == BrowserOpenAttempt::Outcome::declined) return opening;
    if (attempt.outcome == BrowserOpenAttempt::Outcome::failed) {
        opening.outcome = TaxBrowserOpening::Outcome::failed;
        opening.error = attempt.error;
        return opening;
    }
    opening.outcome = TaxBrowserOpening::Outcome::opened;
    // Sent only after a successful opening, when the manager can tell which browser is really
    // active and whether it fell back.
    events(browser_opened(*manager, setup.browser_choice));
    return opening;
}

}  // namespace kestrova::issuing
