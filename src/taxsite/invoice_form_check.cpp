#include <optional>

#include "cdp/errors.h"
#include "core/text.h"
#include "invoice/decimal.h"
#include "taxsite/invoice_form.h"

namespace kestrova::taxsite {

namespace {

using cdp::Locator;

std::string shown(const std::string& value) { return value.empty() ? "<空>" : value; }

// An empty expectation always matches; numbers compare by value ("8480" equals "8480.00"), other
// texts as texts.
bool same_decimal(const std::string& actual, const std::string& expected) {
    if (expected.empty()) return true;
    const auto a = invoice::Decimal::parse(actual);
    const auto e = invoice::Decimal::parse(expected);
    if (a && e) return *a == *e;
    return actual == expected;
}

void compare_text(std::vector<std::string>& errors, const char* what, const std::string& actual,
                  const std::string& expected) {
    if (!expected.empty() && actual != expected) {
        errors.push_back(std::string(what) + "不匹配：当前 " + shown(actual) + "，预期 " +
                         expected);
    }
}

FormState read_form_state(SiteSession& site) {
    const auto state = site.script("return M.form.formState();");
    FormState form;
    form.project_name = state.value("project_name", std::string());
    form.spec = state.value("spec", std::string());
    form.unit = state.value("unit", std::string());
    form.quantity = state.value("quantity", std::string());
    form.unit_price = state.value("unit_price", std::string());
    form.amount = state.value("amount", std::string());
    form.tax_rate = state.value("tax_rate", std::string());
    form.tax_amount = state.value("tax_amount", std::string());
    form.popup_visible = state.value("popup_visible", false);
    for (const auto& message : state.value("messages", nlohmann::json::array())) {
        if (message.is_string()) form.messages.push_back(message.get<std::string>());
    }
    return form;
}

BuyerState read_buyer_state(SiteSession& site) {
    const auto state = site.script("return M.form.buyerState();");
    return {state.value("client_name", std::string()), state.value("tax_id", std::string())};
}

bool has_error(const std::vector<std::string>& errors, std::string_view part) {
    for (const auto& error : errors) {
        if (core::contains(error, part)) return true;
    }
    return false;
}

constexpr double IDLE_BEFORE_CHECK_SECONDS = 3.0;

// The validation every 0.3 s until it passes or the time-out ends; the last result.
FormCheck poll_validation(SiteSession& site, const RpaData& data, const std::string& project_name,
                          const std::string& keyword, double seconds) {
    const auto start = std::chrono::steady_clock::now();
    while (true) {
        // The site's reactions to the last entry (a derived rate, a warning) come first.
        site.await_idle(IDLE_BEFORE_CHECK_SECONDS);
        auto check = validate_invoice_detail_before_submit(site, data, project_name, keyword);
        if (check.ok || seconds_since(start) >= seconds) return check;
        site.watch_login();
        site.pace().poll(0.3);
    }
}

void report_errors(SiteSession& site, const char* headline,
                   const std::vector<std::string>& errors) {
    site.say(headline);
    for (const auto& error : errors) site.say("   - " + error);
}

// A row input written through the page, the way the site's binding takes typing.
bool set_row_input(SiteSession& site, int index, const std::string& value) {
    return site.script("return M.form.setRowInput(args[0], args[1]);",
                       nlohmann::json::array({index, value})) == true;
}

// Every repair whose error is present, in order; answers whether any was done.
bool repair(SiteSession& site, const RpaData& data, cdp::Element* project_name_input,
            const std::string& project_name, const std::string& keyword,
            const std::vector<std::string>& errors) {
    bool repaired = false;
    if (has_error(errors, "购方名称不匹配")) {
        try {
            auto names = site.find_all(Locator::attribute_equals("placeholder", "请输入"));
            if (names.empty()) throw cdp::CdpError("页面上没有 placeholder 为“请输入”的输入框");
            names.front().type(data.client_name, true);
            site.say("✅ 已重新录入购方名称");
            repaired = true;
        } catch (const std::exception& error) {
            site.say(std::string("⚠️ 重新录入购方名称失败: ") + error.what());
        }
    }
    if (has_error(errors, "购方纳税人识别号不匹配")) {
        try {
            auto holder = site.require(Locator::attribute_equals("maxlength", "20"), 2.0);
            auto input = holder.descendant(Locator::tag("input"));
            if (!input) throw cdp::CdpError("纳税人识别号输入框不存在");
            input->type(data.tax_id, true);
            site.say("✅ 已重新录入购方纳税人识别号");
            repaired = true;
        } catch (const std::exception& error) {
            site.say(std::string("⚠️ 重新录入购方纳税人识别号失败: ") +
                     error.what());
        }
    }
    if ((has_error(errors, "项目名称") || has_error(errors, "候选弹层")) &&
        project_name_input != nullptr) {
        select_project_name_option(site, *project_name_input, project_name, keyword, 10.0, 1);
        repaired = true;
    }
    bool row_written = false;
    const struct {
        const char* error;
        int index;
        std::string value;
        const char* done;
    } row_repairs[] = {
        {"单位不匹配", 2, data.danwei, "✅ 已重新录入单位"},
        {"数量不匹配", 3, data.shuliang.empty() ? "1" : data.shuliang, "✅ 已重新录入数量"},
        {"金额小计不匹配", 5, data.jine, "✅ 已重新录入含税金额小计"},
    };
    for (const auto& row_repair : row_repairs) {
        if (!has_error(errors, row_repair.error)) continue;
        if (set_row_input(site, row_repair.index, row_repair.value)) site.say(row_repair.done);
        row_written = repaired = true;
    }
    if (row_written) site.pace().sleep(1.0);
    return repaired;
}

}  // namespace

const std::vector<std::string>& invoice_submit_confirm_keywords() {
    static const std::vector<std::string> keywords = {"当前未查询到购买方纳税人信息"};
    return keywords;
}

std::vector<std::string> validation_errors(const RpaData& data, const std::string& project_name,
                                           const std::string& search_keyword,
                                           const BuyerState& buyer, const FormState& form) {
    std::vector<std::string> errors;
    const auto n = normalize_form_text;
    compare_text(errors, "购方名称", n(buyer.client_name), n(data.client_name));
    compare_text(errors, "购方纳税人识别号", n(buyer.tax_id), n(data.tax_id));
    const std::string keyword = n(search_keyword);
    compare_text(errors, "项目名称", n(form.project_name),
                 keyword.empty() ? n(project_name) : keyword);
    if (form.popup_visible) errors.push_back("项目名称候选弹层仍未关闭");
    compare_text(errors, "单位", n(form.unit), n(data.danwei));
    if (!same_decimal(n(form.quantity), n(data.shuliang))) {
        errors.push_back("数量不匹配：当前 " + shown(n(form.quantity)) + "，预期 " +
                         n(data.shuliang));
    }
    if (!same_decimal(n(form.amount), n(data.jine))) {
        errors.push_back("金额小计不匹配：当前 " + shown(n(form.amount)) + "，预期 " +
                         n(data.jine));
    }
    if (!form.messages.empty()) {
        std::string joined;
        for (std::size_t i = 0; i < form.messages.size() && i < 3; ++i) {
            joined += (i == 0 ? "" : "；") + form.messages[i];
        }
        errors.push_back("页面存在校验提示：" + joined);
    }
    return errors;
}

FormCheck validate_invoice_detail_before_submit(SiteSession& site, const RpaData& data,
                                                const std::string& project_name,
                                                const std::string& search_keyword) {
    FormCheck check;
    check.state = read_form_state(site);
    check.errors =
        validation_errors(data, project_name, search_keyword, read_buyer_state(site), check.state);
    check.ok = check.errors.empty();
    return check;
}

SubmitPrompt check_invoice_submit_confirm_prompt(SiteSession& site,
                                                 const std::vector<std::string>& keywords) {
    try {
        const auto answer =
            site.script("return M.form.submitPrompt(args[0]);", nlohmann::json::array({keywords}));
        if (!answer.is_object()) return {"absent", "", false};
        return {answer.value("status", std::string("absent")), answer.value("text", std::string()),
                answer.value("clicked", false)};
    } catch (const cdp::CdpError&) {
        return {"absent", "", false};
    }
}

namespace detail {

bool check_and_submit(SiteSession& site, const RpaData& data, cdp::Element* project_name_input,
                      const std::string& project_name, const std::string& search_keyword,
                      const std::function<bool()>& should_stop) {
    auto check = poll_validation(site, data, project_name, search_keyword, 5.0);
    if (!check.ok) {
        report_errors(site, "⚠️ 发票开具前校验未通过，按字段类型尝试修复",
                      check.errors);
        if (repair(site, data, project_name_input, project_name, search_keyword, check.errors)) {
            check = poll_validation(site, data, project_name, search_keyword, 5.0);
        }
    }
    if (!check.ok) {
        report_errors(site, "❌ 发票开具前最终校验失败，已停止点击【发票开具】", check.errors);
        return false;
    }
    site.say("✅ 发票开具前最终校验通过");
    if (should_stop && should_stop()) {
        site.say("⚠️ 用户手动停止，已取消点击【发票开具】");
        throw StopRequested{};
    }
    auto submit = site.find(Locator::text_equals("发票开具"), 3.0);
    if (!submit) {
        site.say("⚠️ 未找到'发票开具'按钮");
        return false;
    }
    // From the press on, the invoice may exist on the site whatever happens next.
    try {
        site.mark_submitted();
    } catch (const std::exception& error) {
        site.say(std::string("❌ 未能记录即将开具的状态，已停止点击【发票开具】: ") + error.what());
        return false;
    }
    try {
        submit->click();
    } catch (const std::exception& error) {
        site.say(std::string("⚠️ 点击'发票开具'按钮时发生异常: ") + error.what());
        return false;
    }
    site.say("✅ 成功点击'发票开具'按钮");
    site.pace().human_delay(2.0, 3.0);
    return true;
}

}  // namespace detail

}  // namespace kestrova::taxsite
