#include <cmath>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "cdp/errors.h"
#include "taxsite/navigation.h"

namespace kestrova::taxsite {

namespace {

using cdp::Locator;

std::string elapsed_text(SiteSession& site, cdp::WaitClock::TimePoint start) {
    return fmt::format("{:.1f}", site.pace().seconds_since(start));
}

// The entry tile gets this long to show, whichever locator finds it.
constexpr double ENTRY_TILE_SECONDS = 30.0;

// Phase one: the entry tile, by five locators (all looked for at once, the first in this order
// that shows wins) and then by a page script. Answers whether it was clicked.
bool click_entry_tile(SiteSession& site, cdp::WaitClock::TimePoint start) {
    const std::vector<Locator> locators = {
        Locator::xpath(
            "//div[contains(@class, \"app_name__bold\") and contains(text(), \"蓝字发票\")]"),
        Locator::xpath("//*[contains(text(), \"蓝字发票开具\")]"),
        Locator::xpath("//*[contains(text(), \"蓝字发票\") and contains(text(), \"开具\")]"),
        Locator::text_contains("蓝字发票开具"),
        Locator::text_contains("蓝字发票"),
    };
    std::optional<cdp::Element> chosen;
    const auto shown =
        site.await({"【蓝字发票开具】入口显示",
                    "const i = args[0].findIndex((l) => K.firstRelated(l, null, null, 0, true));"
                    "return i < 0 ? null : i;",
                    nlohmann::json::array({nlohmann::json(locators)})},
                   ENTRY_TILE_SECONDS);
    if (shown && shown->is_number_unsigned()) {
        const auto& locator = locators.at(shown->get<std::size_t>());
        chosen = site.tab().wait_displayed(locator, std::chrono::milliseconds(0));
        if (chosen) site.say("✅ 找到目标：" + locator.describe());
    }
    auto& pace = site.pace();
    if (!chosen) {
        site.say(" 尝试通过 JS 查找...");
        const auto hit = site.script("return M.navigation.entryTile();");
        if (!hit.value("found", false)) {
            site.say("❌ 实际等待 " + elapsed_text(site, start) +
                     " 秒，未能找到【蓝字发票开具】且其处于可见状态！");
            return false;
        }
        site.say(" JS 找到元素：" + hit.value("text", std::string()));
        const double x = hit.value("left", 0.0) + hit.value("width", 0.0) / 2;
        const double y = hit.value("top", 0.0) + hit.value("height", 0.0) / 2;
        if (x > 0 && y > 0) {
            site.say(fmt::format(" 点击坐标：({}, {})", x, y));
            site.tab().mouse_click(std::trunc(x), std::trunc(y));
            pace.human_delay(2.0, 3.5);
            site.say("✅ 点击成功");
        }
        return true;
    }
    site.say(click_native_or_script(*chosen) ? "✅ 点击成功" : "✅ 通过 JS 点击成功");
    pace.human_delay(2.0, 3.5);
    return true;
}

// The `.t-dialog` displayed in the top document or in a frame.
bool wait_for_ticket_dialog(SiteSession& site, double seconds) {
    const auto start = site.pace().now();
    while (true) {
        if (site.tab().wait_displayed(Locator::css(".t-dialog"), std::chrono::milliseconds(0))) {
            return true;
        }
        for (const auto& context : site.contexts()) {
            if (!context.frame) continue;
            try {
                if (site.script_in(context, "return M.navigation.dialogDisplayed();") == true) {
                    return true;
                }
            } catch (const cdp::CdpError&) {
                // A frame that is still loading has nothing to show yet.
            }
        }
        if (site.pace().seconds_since(start) >= seconds) return false;
        site.watch_login();
        site.pace().poll(0.25);
    }
}

std::optional<PageContext> dialog_context(SiteSession& site) {
    const auto contexts = site.contexts();
    for (std::size_t i = 0; i < contexts.size(); ++i) {
        try {
            if (site.script_in(contexts[i], "return M.navigation.hasDialog();") == true) {
                return contexts[i];
            }
        } catch (const cdp::CdpError& error) {
            if (contexts[i].frame) {
                site.say(fmt::format(" Frame[{}] 检查异常：{}", i - 1, error.what()));
            } else {
                throw;
            }
        }
    }
    return std::nullopt;
}

// How long the dialog's select, value and button get to react.
constexpr double DIALOG_REACTION_SECONDS = 10.0;
constexpr double VALUE_TAKEN_SECONDS = 3.0;

// Phase three: the ordinary invoice in the first ticket-type dialog, by keyboard. Each action waits
// for what makes it safe: the option list shown and settled, the value taken, the button ready.
bool choose_ordinary_in_dialog(SiteSession& site, const PageContext& context) {
    auto& pace = site.pace();
    try {
        if (site.script_in(context, "return M.navigation.openTicketSelect();") != "SUCCESS") {
            site.say("❌ 点击失败：未找到请选择输入框");
            return false;
        }
    } catch (const cdp::CdpError& error) {
        site.say(std::string("❌ 执行点击失败：") + error.what());
        return false;
    }
    pace.human_delay(2.0, 3.0);
    try {
        if (!site.await({"【普通发票】选项列表出现并稳定", "return M.navigation.ordinaryOptions();",
                         nlohmann::json::array(), true},
                        DIALOG_REACTION_SECONDS, context)) {
            site.say("❌ 未找到'普通发票'选项");
            return false;
        }
        const auto keyboard =
            site.script_in(context, "return M.navigation.keyboardPickOrdinary(args[0]);",
                           nlohmann::json::array({pace.scaled(0.2).count()}));
        if (keyboard != "KEYBOARD_SENT") {
            site.say("❌ 键盘操作失败：" +
                     (keyboard.is_string() ? keyboard.get<std::string>() : keyboard.dump()));
            return false;
        }
        const bool taken =
            site.await({"选择框显示【普通发票】", "return M.navigation.selectShowsOrdinary();"},
                       VALUE_TAKEN_SECONDS, context)
                .has_value();
        site.say(taken ? "✅ 验证成功：输入框已显示'普通发票'"
                       : "⚠️ "
                         "警告：键盘操作成功但输入框未显示'普通发票'，可能是正常行为");
        pace.human_delay(0.5, 1.0);
        if (!site.await({"【确定】按钮可点击", "return M.navigation.confirmButtonReady();",
                         nlohmann::json::array(), true},
                        DIALOG_REACTION_SECONDS, context) ||
            site.script_in(context, "return M.navigation.confirmTicketDialog();") != "SUCCESS") {
            site.say("❌ 点击失败：未找到确定按钮");
            return false;
        }
    } catch (const cdp::CdpError& error) {
        site.say(std::string("❌ 执行点击失败：") + error.what());
        return false;
    }
    return true;
}

// Phase four: the form arrives within 30 s; n counts the seconds from 1.
bool wait_for_form(SiteSession& site) {
    auto& pace = site.pace();
    pace.human_delay(0.5, 1.0);
    const auto start = site.pace().now();
    long last_reported = -1;
    while (true) {
        const long n = static_cast<long>(site.pace().seconds_since(start)) + 1;
        bool present = false;
        try {
            present = site.script("return M.navigation.formPresent();") == true;
        } catch (const cdp::CdpError&) {
            // The page is between documents; look again.
        }
        if (present) {
            site.say(fmt::format("✅ 页面跳转完成 (在第 {} 秒检测到)", n));
            site.say("✅ 页面跳转成功，进入发票表单页面");
            pace.human_delay(2.0, 3.5);
            return true;
        }
        if (n % 5 == 1 && n != last_reported) {
            site.say(fmt::format(" ⏳ 仍在等待页面加载... ({}秒)", n));
            last_reported = n;
        }
        if (site.pace().seconds_since(start) >= 30.0) break;
        site.watch_login();
        pace.poll(1.0);
    }
    site.abort_if_logged_out();
    site.say("❌ 页面30秒后仍未加载完成！");
    return false;
}

}  // namespace

bool navigate_to_invoice_form(SiteSession& site) {
    auto& pace = site.pace();
    site.say("\n🚀 [模块] 开始【开具发票】第一阶段：寻找蓝字发票开具入口...");
    site.say("⏳ 正在等待大厅重载跳转... 寻找【蓝字发票开具】(最高容忍 30 秒)");
    const auto start = pace.now();
    if (!click_entry_tile(site, start)) return false;

    site.say("⏳ 等待细则界面加载出【立即开票】...");
    const auto detail_start = pace.now();
    auto start_button = site.wait_displayed(Locator::text_contains("立即开票"), 30.0);
    if (!start_button) {
        site.say("❌ 实际等待 " + elapsed_text(site, detail_start) +
                 " 秒，未能找到【立即开票】且其处于可见状态！");
        return false;
    }
    pace.human_delay(2.0, 3.0);
    click_native_or_script(*start_button);
    pace.human_delay(2.0, 3.0);
    site.say("⏳ 等待选票类型弹窗出现...");
    if (!wait_for_ticket_dialog(site, 15.0)) {
        site.say("❌ 15 秒超时：开票类型选择弹窗未出现！");
        return false;
    }
    pace.human_delay(2.0, 3.0);
    site.say("👉 下拉选择发票种类：普通发票");
    const auto context = dialog_context(site);
    if (!context) {
        site.say("❌ 所有 frame 中均未找到弹窗 DOM！无法操作。");
        return false;
    }
    if (!choose_ordinary_in_dialog(site, *context)) return false;
    return wait_for_form(site);
}

}  // namespace kestrova::taxsite
