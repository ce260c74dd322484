#include <stdexcept>

#include "taxsite/navigation.h"

namespace kestrova::taxsite {

namespace {

using cdp::Locator;

// Look-ups that name no time-out of their own.
constexpr double DEFAULT_LOOKUP_SECONDS = 10.0;
// After the hall's menu entry was clicked.
constexpr double HALL_ARRIVAL_SECONDS = 10.0;

Locator identity_header(const std::string& merchant) {
    return Locator::css(".leftTopItem .title[title=" + css_string(merchant) + "]");
}

Locator hall_header() {
    return Locator::xpath(
        "//div[contains(@class, \"second-level-header__left-title\")]//span[text()=\"发票业务\"]");
}

// Clicks the element once it is ready for a click (shown, enabled, settled, not covered).
void click_found(SiteSession& site, const Locator& locator) {
    auto element = site.await_ready(locator, DEFAULT_LOOKUP_SECONDS);
    if (!element) throw std::runtime_error("页面上未找到可点击的元素：" + locator.describe());
    element->click();
}

Locator switch_confirm_button() {
    return Locator::xpath(
        "//button[contains(@class, \"el-button--primary\") and contains(., \"确定\")]");
}

}  // namespace

bool ensure_correct_identity(SiteSession& site, const std::string& target_merchant) {
    auto& pace = site.pace();
    const std::string target = "[" + target_merchant + "]";
    site.say("\n🚀 [模块] 开始执行身份检测及切换流程...");
    if (site.find(identity_header(target_merchant), 2.0)) {
        site.say("✅ 检测到当前界面已激活正确的开票企业：" + target + "，跳过切换操作以防风控！");
        return true;
    }
    site.say("🔄 当前企业未匹配，开始执行切换操作至 " + target + "...");
    try {
        site.say("👉 悬停用户名菜单...");
        pace.human_delay(1.5, 3.0);
        auto menu = site.find(Locator::class_name("tdesign-demo-dropdown__text"), 10.0);
        if (!menu) {
            site.say("❌ 未在页面找到身份切换下拉菜单，可能当前不在主工作台！");
            return false;
        }
        menu->hover();
        pace.human_delay(1.5, 2.5);

        site.say("👉 点击【账户中心】...");
        click_found(site,
                    Locator::xpath("//span[contains(@class, \"grBtnTitle\") and contains(text(), "
                                   "\"账户中心\")]"));
        pace.human_delay(2.0, 3.5);

        site.say("👉 点击【身份切换】...");
        click_found(site, Locator::text_contains("身份切换"));
        pace.human_delay(1.5, 3.0);

        site.say("🔍 正在企业列表中寻找：" + target + "并点击切换...");
        auto row = site.require(Locator::xpath("//tr[contains(@class, \"el-table__row\") and "
                                               "contains(., " +
                                               xpath_string(target_merchant) + ")]"),
                                DEFAULT_LOOKUP_SECONDS);
        auto switch_button = row.descendant(Locator::text_contains("切换"));
        if (!switch_button) throw std::runtime_error("企业行中没有【切换】按钮");
        switch_button->click();
        pace.human_delay(1.5, 3.0);

        site.say("👉 点击弹出提示的【确定】...");
        click_found(site, switch_confirm_button());
        if (!site.await_gone(switch_confirm_button(), DEFAULT_LOOKUP_SECONDS)) {
            throw std::runtime_error("点击【确定】后切换提示仍未关闭");
        }
        site.say("✅ 已确认切换至 " + target + "，等待工作台刷新...");
        pace.human_delay(3.0, 5.0);
    } catch (const std::exception& error) {
        site.say(std::string("❌ 自动执行身份切换时出现错误：") + error.what());
        return false;
    }
    // The site may refuse or ignore a switch; an invoice must never go out in another taxpayer's
    // name, so the identity is read back with the same selector as above.
    if (!site.find(identity_header(target_merchant), site.timeouts().identity_confirm_seconds)) {
        site.say("❌ 身份切换后当前开票企业仍不是 " + target +
                 "，为防止以其他纳税人名义开票，已停止本单开票");
        return false;
    }
    site.say("✅ 身份切换完成，当前开票企业：" + target);
    return true;
}

bool enter_invoice_business(SiteSession& site) {
    site.say("\n🚀 [模块] 尝试进入【发票业务】大厅...");
    if (site.find(hall_header(), 2.0)) {
        site.say("✅ 智能诊断：检测到当前已处于【发票业务】大厅内，跳过主菜单点击以此防重载！");
        return true;
    }
    site.say("👉 点击主菜单【发票业务】...");
    auto entry = site.find(Locator::text_contains("发票业务"), 15.0);
    if (!entry) {
        site.say("❌ 未能在当前页面找到【发票业务】入口！");
        return false;
    }
    entry->click();
    site.pace().human_delay(1.0, 2.0);
    // The page that was clicked away may still be showing (its own tiles among them) when the pause
    // is short; the next step starts once the hall is there, or after a while as before.
    site.find(hall_header(), HALL_ARRIVAL_SECONDS);
    return true;
}

}  // namespace kestrova::taxsite
