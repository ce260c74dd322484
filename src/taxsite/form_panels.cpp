#include "taxsite/form_panels.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

#include "cdp/errors.h"

namespace kestrova::taxsite {

namespace {

// A page function that answers true or false; an evaluation error counts as false.
bool holds(SiteSession& site, const PageContext& context, std::string_view body) {
    try {
        return site.script_in(context, body) == true;
    } catch (const cdp::CdpError&) {
        return false;
    }
}

// The first context (top document, then frames) where the page function holds.
std::optional<PageContext> context_where(SiteSession& site, std::string_view body) {
    for (const auto& context : site.contexts()) {
        if (holds(site, context, body)) return context;
    }
    return std::nullopt;
}

// How long the panel's list, field, button and closing get to react.
constexpr double PANEL_REACTION_SECONDS = 10.0;

constexpr std::string_view PANEL_PRESENT = "return M.panels.ticketPanelPresent();";
constexpr std::string_view BANK_PROMPT = "return M.panels.bankPromptOnScreen();";
constexpr double BANK_PROMPT_CLOSE_SECONDS = 5.0;

bool tick_and_dismiss_bank_prompt(SiteSession& site, const PageContext& context) {
    if (!holds(site, context, "return M.panels.tickBankPrompt();")) return false;
    const auto start = site.pace().now();
    while (true) {
        if (holds(site, context, "return M.panels.bankPromptChecked();")) {
            return holds(site, context, "return M.panels.dismissBankPrompt();");
        }
        if (site.pace().seconds_since(start) >= 1.0) return false;
        site.pace().poll(0.1);
    }
}

}  // namespace

bool ensure_ordinary_invoice_ticket_type(SiteSession& site, double timeout, bool required) {
    auto& pace = site.pace();
    site.say("[票类选择] 检查是否出现【选择开具信息】弹窗...");
    timeout = std::max(timeout, 1.0);
    const auto start = site.pace().now();
    std::optional<PageContext> panel;
    while (true) {
        panel = context_where(site, PANEL_PRESENT);
        if (panel && holds(site, *panel, PANEL_PRESENT)) break;
        panel.reset();
        if (site.pace().seconds_since(start) >= timeout) break;
        site.watch_login();
        pace.poll(0.5);
    }
    if (!panel) {
        site.say(required ? "[票类选择] 未检测到【选择开具信息】弹窗"
                          : "[票类选择] 未发现【选择开具信息】弹窗，继续开票");
        return !required;
    }
    site.say("[票类选择] 检测到【选择开具信息】弹窗，准备选择普通发票");
    if (holds(site, *panel, "return M.panels.ticketAlreadyOrdinary();")) {
        site.say("[票类选择] 票类已显示为普通发票");
    } else {
        if (!holds(site, *panel, "return M.panels.openTicketField();")) {
            site.say("[票类选择] 未能点击【选择票类】选择框");
            return false;
        }
        pace.human_delay(1.0, 1.5);
        if (!site.await({"票类选项列表出现并稳定", "return M.panels.shownOptions();",
                         nlohmann::json::array(), true},
                        PANEL_REACTION_SECONDS, *panel) ||
            !holds(site, *panel, "return M.panels.pickOrdinaryOption();")) {
            site.say("[票类选择] 未能选择【普通发票】");
            return false;
        }
        pace.human_delay(0.5, 1.0);
        if (!site.await({"【选择票类】显示普通发票", "return M.panels.ticketAlreadyOrdinary();"},
                        PANEL_REACTION_SECONDS, *panel)) {
            site.say("[票类选择] 选择【普通发票】后选择框仍未显示普通发票");
            return false;
        }
    }
    if (!site.await({"【确定】按钮可点击", "return M.panels.panelConfirmReady();",
                     nlohmann::json::array(), true},
                    PANEL_REACTION_SECONDS, *panel) ||
        !holds(site, *panel, "return M.panels.confirmTicketPanel();")) {
        site.say("[票类选择] 未能点击【确定】按钮");
        return false;
    }
    if (!site.await({"【选择开具信息】弹窗关闭", "return !M.panels.ticketPanelPresent();"},
                    PANEL_REACTION_SECONDS, *panel)) {
        site.say("[票类选择] 点击【确定】后【选择开具信息】弹窗仍未关闭");
        return false;
    }
    pace.human_delay(1.0, 2.0);
    site.say("[票类选择] 已选择【普通发票】并点击确定");
    return true;
}

bool invoice_form_ready(SiteSession& site) {
    return context_where(site, "return M.panels.invoiceFormReady();").has_value();
}

bool wait_for_invoice_form_ready(SiteSession& site, double timeout) {
    timeout = std::max(timeout, 0.5);
    const auto start = site.pace().now();
    while (true) {
        if (invoice_form_ready(site)) return true;
        if (site.pace().seconds_since(start) >= timeout) return false;
        site.watch_login();
        site.pace().poll(0.3);
    }
}

namespace {

// Ticks "本周不再提示", presses "我知道了" and waits for the prompt to go.
bool dismiss_bank_prompt(SiteSession& site, const PageContext& prompt) {
    site.say("[银行账号提示] 检测到银行账号提示弹窗，准备勾选并确认");
    if (!tick_and_dismiss_bank_prompt(site, prompt) ||
        !site.await({"银行账号提示弹窗关闭", "return !M.panels.bankPromptOnScreen();"},
                    BANK_PROMPT_CLOSE_SECONDS, prompt)) {
        site.say("[银行账号提示] 未能处理银行账号提示弹窗");
        return false;
    }
    site.pace().human_delay(1.0, 2.0);
    site.say("[银行账号提示] 已勾选本周不再提示并点击我知道了");
    return true;
}

}  // namespace

bool handle_missing_bank_account_prompt(SiteSession& site, double ready_timeout,
                                        double wait_seconds) {
    site.say("[银行账号提示] 等待开票信息录入页面加载完成...");
    if (!wait_for_invoice_form_ready(site, ready_timeout)) {
        site.abort_if_logged_out();
        site.say("[银行账号提示] 未检测到开票信息录入页面底部按钮");
        return false;
    }
    const auto start = site.pace().now();
    std::optional<PageContext> prompt;
    while (true) {
        prompt = context_where(site, BANK_PROMPT);
        if (prompt || site.pace().seconds_since(start) >= std::max(wait_seconds, 0.0)) break;
        site.pace().poll(0.2);
    }
    if (!prompt) {
        site.say("[银行账号提示] 未发现银行账号提示弹窗");
        return true;
    }
    return dismiss_bank_prompt(site, *prompt);
}

void clear_bank_prompt_if_shown(SiteSession& site) {
    const auto prompt = context_where(site, BANK_PROMPT);
    if (prompt && !dismiss_bank_prompt(site, *prompt)) {
        throw std::runtime_error("银行账号提示弹窗遮挡开票页面且未能关闭");
    }
}

}  // namespace kestrova::taxsite
