#include <cmath>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include "cdp/errors.h"
#include "core/masking.h"
#include "core/text.h"
#include "taxsite/invoice_form.h"

namespace kestrova::taxsite {

namespace {

using cdp::Locator;

void fill_buyer(SiteSession& site, const RpaData& data) {
    auto& pace = site.pace();
    site.say("✍️ 输入企业名称：" + data.client_name);
    auto names = site.find_all(Locator::attribute_equals("placeholder", "请输入"));
    if (names.empty()) throw std::runtime_error("页面上没有 placeholder 为“请输入”的输入框");
    names.front().type(data.client_name);
    pace.human_delay(1.5, 2.5);
    try {
        // A press outside the name closes the site's name suggestions.
        site.tab().mouse_click(10, 10);
    } catch (const cdp::CdpError&) {
        // The suggestions may stay; the final check reads the name back anyway.
    }
    pace.human_delay(1.0, 2.0);

    site.say("✍️ 检查/输入纳税人识别号：" + data.tax_id);
    if (auto holder = site.find(Locator::attribute_equals("maxlength", "20"), 2.0)) {
        if (auto input = holder->descendant(Locator::tag("input"))) {
            if (input->value() == data.tax_id) {
                site.say("✅ 纳税人识别号已由系统自动带出，免除输入！");
            } else {
                input->type(data.tax_id, true);
            }
        }
    }
    pace.human_delay(1.0, 2.0);
}

std::optional<cdp::Element> seller_bank_input(SiteSession& site) {
    if (auto label = site.find(Locator::text_contains("销方开户银行"), 3.0)) {
        if (auto input = label->following(Locator::tag("input"), 0, std::chrono::seconds(3))) {
            return input;
        }
    }
    if (!site.find(Locator::css("form.form-list-wrap__form"), 2.0)) return std::nullopt;
    auto forms = site.find_all(Locator::css("form.form-list-wrap__form"));
    if (forms.size() < 2) return std::nullopt;
    auto label =
        forms[1].descendant(Locator::text_contains("销方开户银行"), std::chrono::seconds(2));
    if (!label) return std::nullopt;
    return label->following(Locator::tag("input"), 0, std::chrono::seconds(2));
}

void fill_seller_bank(SiteSession& site, const RpaData& data) {
    auto& pace = site.pace();
    if (data.merchant_bank_info_preset) {
        site.say("✅ 已勾选税局预留银行账号，跳过销方开户银行和银行账号填写");
        return;
    }
    site.say("✍️ 输入开户银行名称：" + data.merchant_bank_name);
    try {
        auto input = seller_bank_input(site);
        if (!input) throw std::runtime_error("未找到销方开户银行输入框");
        // Cleared first: a site that already holds a bank name would otherwise get both.
        input->type(data.merchant_bank_name, true);
        site.say("✅ 成功填写销方开户银行: " + data.merchant_bank_name);
    } catch (const std::exception& error) {
        site.say(std::string("⚠️ 销方开户银行定位失败，使用备用方案: ") +
                 error.what());
    }
    pace.human_delay(1.0, 2.0);

    site.say("✍️ 输入银行账号：" +
             core::masked_bank_account(data.merchant_bank_account));
    try {
        site.find(Locator::text_contains("银行账号"), 3.0);
        auto labels = site.find_all(Locator::text_contains("银行账号"));
        if (labels.size() >= 2) {
            if (auto input =
                    labels[1].following(Locator::tag("input"), 0, std::chrono::seconds(3))) {
                input->type(data.merchant_bank_account, true);
                site.say("✅ 成功填写销售方银行账号: " +
                         core::masked_bank_account(data.merchant_bank_account));
            } else {
                site.say("❌ 找到了销售方银行账号标签，但未找到对应的输入框");
            }
        } else if (auto bank = site.find(Locator::text_contains("销方开户银行"), 3.0)) {
            auto label = bank->following(Locator::text_contains("银行账号"));
            auto input = label ? label->following(Locator::tag("input"), 0, std::chrono::seconds(3))
                               : std::nullopt;
            if (!input) throw std::runtime_error("未找到销售方银行账号输入框");
            input->type(data.merchant_bank_account, true);
            site.say("✅ 成功通过备用方案填写销售方银行账号: " +
                     core::masked_bank_account(data.merchant_bank_account));
        } else {
            site.say("❌ 无法定位到销售方银行账号区域");
        }
    } catch (const std::exception& error) {
        site.say(std::string("❌ 填写销售方银行账号时发生异常: ") + error.what());
    }
    pace.human_delay(1.0, 2.0);
}

void scroll_to_totals(SiteSession& site) {
    site.say("🔍 尝试将后续区域滚动到可视范围...");
    try {
        site.require(Locator::text_contains("价税合计"), 3.0).scroll_into_view();
        site.pace().human_delay(1.0, 2.0);
        site.say("✅ 成功滚动到后续输入区域");
    } catch (const std::exception& error) {
        site.say(std::string("⚠️ 页面滚动时发生异常: ") + error.what());
    }
}

// The project-name input of a row: after the "项目名称" header, the row's number, then its input.
std::optional<cdp::Element> project_name_input(SiteSession& site, std::size_t row) {
    const std::string number = std::to_string(row + 1);
    site.say("🔍 查找项目名称输入框...");
    try {
        auto header = site.find(Locator::text_contains("项目名称"), 3.0);
        if (!header) {
            site.say("⚠️ 页面上未找到 '项目名称' 文本标签");
            return std::nullopt;
        }
        auto row_number =
            header->following(Locator::text_equals(number), 0, std::chrono::seconds(3));
        if (!row_number) {
            site.say("⚠️ 找到了表头，但未定位到明细行序号 " + number);
            return std::nullopt;
        }
        auto input = row_number->following(Locator::tag("input"), 0, std::chrono::seconds(3));
        if (!input)
            input = row_number->following(Locator::tag("textarea"), 0, std::chrono::seconds(2));
        if (!input)
            site.say("⚠️ 找到了明细行序号 " + number + "，但没找到它后面的输入框");
        return input;
    } catch (const std::exception& error) {
        site.say(std::string("⚠️ 项目名称定位发生异常: ") + error.what());
        return std::nullopt;
    }
}

int row_count(SiteSession& site) {
    const auto count = site.script("return M.form.rows().length;");
    return count.is_number_integer() ? count.get<int>() : 0;
}

std::string page_messages(SiteSession& site) {
    std::string joined;
    const auto state = site.script("return M.form.formState();");
    for (const auto& message : state.value("messages", nlohmann::json::array())) {
        if (message.is_string())
            joined += (joined.empty() ? "" : "；") + message.get<std::string>();
    }
    return joined;
}

// "增行" the way the site adds a row; the reason when the row does not show up.
std::optional<std::string> add_row(SiteSession& site, std::size_t row) {
    const std::string number = std::to_string(row + 1);
    site.say("➕ 点击'增行'添加第 " + number + " 行明细...");
    auto button = site.find(Locator::text_equals("增行"), 3.0);
    if (!button) return "未找到'增行'按钮，无法添加第 " + number + " 行明细";
    click_native_or_script(*button);
    // The site may say why it adds no row in a message that does not stay: keep the last one seen.
    std::string said;
    const auto start = site.pace().now();
    while (row_count(site) <= static_cast<int>(row)) {
        if (auto shown = page_messages(site); !shown.empty()) said = std::move(shown);
        if (site.pace().seconds_since(start) >= 5.0) {
            return "点击'增行'后未出现第 " + number + " 行明细" +
                   (said.empty() ? std::string("（可能已达到税局单张发票的明细行数上限）")
                                 : "：" + said);
        }
        site.watch_login();
        site.pace().poll(0.2);
    }
    return std::nullopt;
}

// The detail row by keyboard after the spec field: Tab, unit, Tab, quantity, Tab, Tab, amount,
// Tab. The unit price is left to the site, which derives it from quantity and amount.
bool fill_detail_row(SiteSession& site, const RpaLine& data, std::size_t row) {
    auto& pace = site.pace();
    auto& tab = site.tab();
    try {
        site.say("🔍 查找项目明细输入框...");
        site.say("🔍 尝试定位发票明细行（项目明细）...");
        auto section = site.find(Locator::text_contains("开票信息"), 3.0);
        if (!section) {
            site.say("⚠️ 未找到'开票信息'区域");
            return false;
        }
        const std::string number = std::to_string(row + 1);
        auto row_number =
            section->following(Locator::text_equals(number), 0, std::chrono::seconds(3));
        if (!row_number) {
            site.say("⚠️ 未找到明细行序号 " + number);
            return false;
        }
        auto inputs = row_number->all_following(Locator::tag("input"));
        if (inputs.size() < 4) {
            site.say(fmt::format("⚠️ 输入框数量不足，找到 {} 个", inputs.size()));
            return false;
        }
        site.say("✍️ 按顺序填写项目明细...");
        site.say("🔍 确保规格型号输入框有焦点...");
        auto& spec = inputs[1];
        spec.click();
        pace.human_delay(1.0, 2.0);
        if (!data.guige_xinghao.empty()) {
            site.say("✍️ 填写规格型号：" + data.guige_xinghao);
            spec.type(data.guige_xinghao);
        }
        pace.human_delay(1.0, 1.5);
        tab.press_tab();
        site.say("✍️ 填写单位：" + data.danwei);
        pace.human_delay(0.5, 1.0);
        tab.insert_text(data.danwei);
        pace.human_delay(1.0, 1.5);
        site.say("✍️ 填写数量：" + data.shuliang);
        tab.press_tab();
        pace.human_delay(0.5, 1.0);
        tab.insert_text(data.shuliang);
        pace.human_delay(1.0, 1.5);
        site.say("⌨️ 跳过单价输入框，保留税局自动反推单价");
        tab.press_tab();
        pace.human_delay(0.3, 0.6);
        tab.press_tab();
        pace.human_delay(0.5, 1.0);
        site.say("✍️ 填写含税金额小计：" + data.jine);
        tab.insert_text(data.jine);
        pace.human_delay(1.0, 1.5);
        site.say("⌨️ 按 TAB 键触发税局自动反推单价...");
        tab.press_tab();
        pace.human_delay(1.0, 1.5);
        site.say("✅ 项目明细全部填写完成");
        return true;
    } catch (const std::exception& error) {
        site.say(std::string("❌ 填写项目明细时发生异常: ") + error.what());
        return false;
    }
}

struct OptionHit {
    std::string text;
    double x = 0;
    double y = 0;
};

std::optional<OptionHit> look_for_option(SiteSession& site, const std::string& expected) {
    try {
        const auto hit = site.script("return M.form.findOption(args[0]);",
                                     nlohmann::json::array({nlohmann::json::array({expected})}));
        const auto text = hit.value("text", std::string());
        if (text.empty()) return std::nullopt;
        return OptionHit{text, hit.value("x", 0.0), hit.value("y", 0.0)};
    } catch (const cdp::CdpError&) {
        return std::nullopt;
    }
}

// The option click in the page, else a mouse click at the option's centre.
bool click_option(SiteSession& site, const OptionHit& option) {
    try {
        if (site.script("return M.form.clickOption(args[0]);",
                        nlohmann::json::array({option.text})) == true) {
            return true;
        }
        const double x = std::trunc(option.x);
        const double y = std::trunc(option.y);
        if (x <= 0 || y <= 0) return false;
        site.tab().mouse_click(x, y);
        return true;
    } catch (const cdp::CdpError&) {
        return false;
    }
}

}  // namespace

std::string normalize_form_text(const std::string& text) {
    return core::trim(core::replace_all(text, "\u3000", " "));
}

namespace detail {

std::optional<std::string> fill_remark(SiteSession& site, const std::string& note) {
    if (normalize_form_text(note).empty()) return std::nullopt;
    site.say("✍️ 填写备注：" + note);
    try {
        auto label = site.find(Locator::text_equals("备注"), 3.0);
        auto field = label ? label->following(Locator::tag("textarea"), 0, std::chrono::seconds(2))
                           : std::nullopt;
        if (!field) return "未找到'备注'输入框，无法填写备注";
        field->type(note, true);
    } catch (const cdp::CdpError& error) {
        return std::string("填写备注失败: ") + error.what();
    }
    site.pace().human_delay(0.5, 1.0);
    return std::nullopt;
}

}  // namespace detail

bool select_project_name_option(SiteSession& site, cdp::Element& project_name_input,
                                const std::string& project_name, const std::string& search_keyword,
                                double wait_timeout, int attempts) {
    auto& pace = site.pace();
    const std::string name = normalize_form_text(project_name);
    std::string keyword = normalize_form_text(search_keyword);
    if (keyword.empty()) keyword = name;
    if (name.empty()) {
        site.say("❌ 项目名称为空，无法选择商品编码");
        return false;
    }
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        site.say(
            fmt::format("✍️ 输入开票项目名称：{}（第 {} 次）", name, attempt));
        try {
            project_name_input.clear();
        } catch (const cdp::CdpError&) {
            // Typing follows anyway; the final check reads the field back.
        }
        try {
            project_name_input.type(name);
        } catch (const std::exception& error) {
            site.say(std::string("❌ 输入项目名称失败: ") + error.what());
            return false;
        }
        const auto start = site.pace().now();
        std::optional<OptionHit> option;
        while (!(option = look_for_option(site, keyword))) {
            if (site.pace().seconds_since(start) >= wait_timeout) break;
            site.watch_login();
            pace.poll(0.2);
        }
        if (!option) {
            site.say(fmt::format("⚠️ {} 秒内未等到项目名称候选项",
                                 static_cast<long>(wait_timeout)));
            continue;
        }
        site.say("✅ 找到项目名称候选项：" + option->text + "，等待 2 秒稳定后选择");
        pace.sleep(2.0);
        option = look_for_option(site, keyword);
        if (!option) {
            site.say("⚠️ 等待后项目名称候选项消失，准备重试");
            continue;
        }
        if (!click_option(site, *option)) {
            site.say("⚠️ 点击项目名称候选项失败");
            continue;
        }
        site.say("⏳ 已点击项目名称候选项，等待 2 秒确认页面联动");
        pace.sleep(2.0);
        site.say("✅ 项目名称候选项已点击，最终是否生效将在开票前统一校验");
        return true;
    }
    return false;
}

FormFill fill_invoice_form(SiteSession& site, const RpaData& data,
                           const std::function<bool()>& should_stop, bool submit_after_fill) {
    site.say("\n🚀 [模块] 开始【填写发票表单】...");
    const auto failed_with = [](std::string reason) { return FormFill{false, std::move(reason)}; };
    try {
        fill_buyer(site, data);
        fill_seller_bank(site, data);
        scroll_to_totals(site);

        const auto& lines = data.shangpin_list;
        std::vector<cdp::Element> project_inputs;
        for (std::size_t row = 0; row < lines.size(); ++row) {
            const auto& line = lines[row];
            const std::string number = std::to_string(row + 1);
            if (lines.size() > 1) {
                site.say(fmt::format("📋 填写第 {} 行明细（共 {} 行）", row + 1, lines.size()));
            }
            site.say("[配置] 使用商品搜索关键词: " + line.shousuo_guanjianci);
            if (row > 0) {
                if (auto refused = add_row(site, row)) {
                    site.say("❌ " + *refused);
                    return failed_with(*refused);
                }
            }
            auto project_input = project_name_input(site, row);
            if (!project_input) return failed_with("未找到第 " + number + " 行项目名称输入框");
            if (!select_project_name_option(site, *project_input, line.project_name,
                                            line.shousuo_guanjianci, 10.0, 2)) {
                site.say("❌ 未能选择项目名称候选项，停止本单开票");
                return failed_with("未能选择第 " + number + " 行项目名称候选项：预期 " +
                                   expected_project_text(line));
            }
            if (!fill_detail_row(site, line, row)) {
                return failed_with("第 " + number + " 行项目明细填写失败");
            }
            project_inputs.push_back(std::move(*project_input));
        }

        if (auto failed = detail::fill_remark(site, data.note)) {
            site.say("❌ " + *failed);
            return failed_with(*failed);
        }

        if (!submit_after_fill) {
            site.say("🧪 测试填写模式：已跳过点击'发票开具'按钮");
        } else {
            site.say("🔍 开票前校验项目明细并准备点击'发票开具'按钮...");
            auto submitted = detail::check_and_submit(site, data, project_inputs, should_stop);
            if (!submitted.ok) return submitted;
        }
        site.say("\n🎉 发票表单全部填写完毕！等待确认...");
        return {true, ""};
    } catch (const std::exception& error) {
        site.say(std::string("❌ 自动填写表单时出现逻辑错误或元素未找到：") + error.what());
        return failed_with(std::string("填写表单时出现异常：") + error.what());
    }
}

}  // namespace kestrova::taxsite
