#include <optional>

#include <fmt/format.h>

#include "cdp/errors.h"
#include "core/text.h"
#include "invoice/decimal.h"
#include "taxsite/invoice_form.h"

namespace kestrova::taxsite {

namespace {

using cdp::Locator;

std::string text_of(const nlohmann::json& record, const char* key) {
    const auto found = record.find(key);
    return found != record.end() && found->is_string() ? found->get<std::string>() : "";
}

FormState read_form_state(SiteSession& site) {
    const auto state = site.script("return M.form.formState();");
    FormState form;
    if (!state.is_object()) return form;
    for (const auto& line : state.value("lines", nlohmann::json::array())) {
        if (!line.is_object()) continue;
        form.lines.push_back({
            .project_name = text_of(line, "project_name"),
            .spec = text_of(line, "spec"),
            .unit = text_of(line, "unit"),
            .quantity = text_of(line, "quantity"),
            .unit_price = text_of(line, "unit_price"),
            .amount = text_of(line, "amount"),
            .tax_rate = text_of(line, "tax_rate"),
            .tax_amount = text_of(line, "tax_amount"),
        });
    }
    form.total_amount = text_of(state, "total_amount");
    form.remark_found = state.value("remark_found", false);
    form.remark = text_of(state, "remark");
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

// The validation every 0.3 s until it settles (detail::settled_check) or the time-out ends; each
// read waits first for the site's reactions to the last entry (a derived rate, a warning).
FormCheck poll_validation(SiteSession& site, const RpaData& data, double seconds) {
    const auto start = site.pace().now();
    return detail::settled_check(
        site.pace(),
        [&] {
            site.await_idle(IDLE_BEFORE_CHECK_SECONDS);
            return validate_invoice_detail_before_submit(site, data);
        },
        [&] {
            if (site.pace().seconds_since(start) >= seconds) return true;
            site.watch_login();
            return false;
        });
}

void report_errors(SiteSession& site, const char* headline,
                   const std::vector<std::string>& errors) {
    site.say(headline);
    for (const auto& error : errors) site.say("   - " + error);
}

// A row input written through the page, the way the site's binding takes typing.
bool set_row_input(SiteSession& site, int row, int index, const std::string& value) {
    return site.script("return M.form.setRowInput(args[0], args[1], args[2]);",
                       nlohmann::json::array({row, index, value})) == true;
}

void repair_buyer(SiteSession& site, const RpaData& data, const std::vector<std::string>& errors,
                  bool& repaired) {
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
}

// Every repair whose error is present, buyer first, then row by row; answers whether any was
// done.
bool repair(SiteSession& site, const RpaData& data, std::vector<cdp::Element>& project_name_inputs,
            const std::vector<std::string>& errors) {
    bool repaired = false;
    repair_buyer(site, data, errors, repaired);
    if (has_error(errors, "备注不匹配")) {
        if (const auto failed = detail::fill_remark(site, data.note)) {
            site.say("⚠️ 重新录入备注失败: " + *failed);
        } else {
            site.say("✅ 已重新录入备注");
            repaired = true;
        }
    }
    bool row_written = false;
    for (std::size_t row = 0; row < data.shangpin_list.size(); ++row) {
        const auto& line = data.shangpin_list[row];
        const std::string on_row = fmt::format("第 {} 行", row + 1);
        const bool last = row + 1 == data.shangpin_list.size();
        if ((has_error(errors, on_row + "项目名称") || (last && has_error(errors, "候选弹层"))) &&
            row < project_name_inputs.size()) {
            select_project_name_option(site, project_name_inputs[row], line.project_name,
                                       line.shousuo_guanjianci, 10.0, 1);
            repaired = true;
        }
        const struct {
            const char* error;
            int index;
            std::string value;
            const char* done;
        } row_repairs[] = {
            {"单位不匹配", 2, line.danwei, "✅ 已重新录入单位"},
            {"数量不匹配", 3, line.shuliang.empty() ? "1" : line.shuliang, "✅ 已重新录入数量"},
            {"金额小计不匹配", 5, line.jine, "✅ 已重新录入含税金额小计"},
        };
        for (const auto& row_repair : row_repairs) {
            if (!has_error(errors, on_row + row_repair.error)) continue;
            if (set_row_input(site, static_cast<int>(row), row_repair.index, row_repair.value)) {
                site.say(row_repair.done);
            }
            row_written = repaired = true;
        }
    }
    if (row_written) site.pace().sleep(1.0);
    return repaired;
}

// The reason of a check that did not pass: its errors in one line.
std::string check_reason(const std::vector<std::string>& errors) {
    std::string reason = "开票前校验未通过：";
    for (std::size_t i = 0; i < errors.size(); ++i) reason += (i == 0 ? "" : "；") + errors[i];
    return reason;
}

}  // namespace

const std::vector<std::string>& invoice_submit_confirm_keywords() {
    static const std::vector<std::string> keywords = {"当前未查询到购买方纳税人信息"};
    return keywords;
}

FormCheck validate_invoice_detail_before_submit(SiteSession& site, const RpaData& data) {
    FormCheck check;
    check.state = read_form_state(site);
    check.buyer = read_buyer_state(site);
    check.errors = validation_errors(data, check.buyer, check.state);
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

FormCheck settled_check(Pace& pace, const std::function<FormCheck()>& read,
                        const std::function<bool()>& expired) {
    while (true) {
        auto check = read();
        if (check.ok) {
            pace.settle(STABLE_READ_GAP);
            auto again = read();
            if (again.ok && again.buyer == check.buyer && again.state == check.state) return again;
            if (again.ok) {
                again.ok = false;
                again.errors.push_back("表单在两次读取之间发生变化，税局页面仍在更新");
            }
            check = std::move(again);
        }
        if (expired()) return check;
        pace.poll(0.3);
    }
}

FormFill check_and_submit(SiteSession& site, const RpaData& data,
                          std::vector<cdp::Element>& project_name_inputs,
                          const std::function<bool()>& should_stop) {
    auto check = poll_validation(site, data, 5.0);
    if (!check.ok) {
        report_errors(site, "⚠️ 发票开具前校验未通过，按字段类型尝试修复",
                      check.errors);
        if (repair(site, data, project_name_inputs, check.errors)) {
            check = poll_validation(site, data, 5.0);
        }
    }
    if (!check.ok) {
        report_errors(site, "❌ 发票开具前最终校验失败，已停止点击【发票开具】", check.errors);
        return {false, check_reason(check.errors)};
    }
    site.say("✅ 发票开具前最终校验通过");
    if (should_stop && should_stop()) {
        site.say("⚠️ 用户手动停止，已取消点击【发票开具】");
        throw StopRequested{};
    }
    auto submit = site.find(Locator::text_equals("发票开具"), 3.0);
    if (!submit) {
        site.say("⚠️ 未找到'发票开具'按钮");
        return {false, "未找到'发票开具'按钮"};
    }
    // From the press on, the invoice may exist on the site whatever happens next.
    try {
        site.mark_submitted();
    } catch (const std::exception& error) {
        site.say(std::string("❌ 未能记录即将开具的状态，已停止点击【发票开具】: ") + error.what());
        return {false, std::string("未能记录即将开具的状态: ") + error.what()};
    }
    try {
        submit->click();
    } catch (const std::exception& error) {
        site.say(std::string("⚠️ 点击'发票开具'按钮时发生异常: ") + error.what());
        return {false, std::string("点击'发票开具'按钮时发生异常: ") + error.what()};
    }
    site.say("✅ 成功点击'发票开具'按钮");
    site.pace().human_delay(2.0, 3.0);
    return {true, ""};
}

}  // namespace detail

}  // namespace kestrova::taxsite
