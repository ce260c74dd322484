/*
 * Brings the tab back to the workbench from wherever it stands, clearing what may cover the menu
 * before pressing its home entry. Each step reports failure as false with a line in the log, and
 * the first failure ends the attempt.
 */
#include "taxsite/site_home.h"

#include "taxsite/form_panels.h"

namespace kestrova::taxsite {

namespace {

using cdp::Locator;

constexpr double PAGE_SECONDS = 15.0;

Locator workbench_mark() { return Locator::css(".leftTopItem"); }

bool click_ready(SiteSession& site, const Locator& locator, const std::string& what) {
    auto element = site.await_ready(locator, PAGE_SECONDS);
    if (!element) {
        site.say("❌ 页面上未找到" + what);
        return false;
    }
    element->click();
    return true;
}

// The ticket panel of a blank form covers the whole page.
bool close_ticket_panel(SiteSession& site) {
    // No panel counts as success, so the caller can run this step unconditionally.
    if (site.script("return M.panels.ticketPanelPresent();") != true) return true;
    const auto cancel = Locator::xpath(
        "//*[(contains(@class, \"t-drawer\") or contains(@class, \"t-dialog\")) and "
        "contains(., \"选择开具信息\")]//button[normalize-space(.)=\"取消\"]");
    if (!click_ready(site, cancel, "开具信息面板的【取消】")) return false;
    // The click alone isn't enough: while the mask is up it lies over the menu entry pressed next.
    if (!site.await_gone(Locator::css(".t-drawer__mask"), PAGE_SECONDS)) {
        site.say("❌ 开具信息面板未关闭");
        return false;
    }
    return true;
}

}  // namespace

bool return_to_workbench(SiteSession& site) {
    // A short look first: when the workbench already shows, nothing is pressed.
    if (site.find(workbench_mark(), 2.0)) return true;
    site.say("👉 返回税局工作台...");
    clear_bank_prompt_if_shown(site);
    if (!close_ticket_panel(site)) return false;
    if (!click_ready(site,
                     Locator::xpath("//span[contains(@class, \"nav-item\") and "
                                    "normalize-space(.)=\"首页\"]"),
                     "【首页】")) {
        return false;
    }
    if (!site.find(workbench_mark(), PAGE_SECONDS)) {
        site.say("❌ 未能进入税局工作台");
        return false;
    }
    return true;
}

}  // namespace kestrova::taxsite
