#include <algorithm>
#include <functional>
#include <tuple>

#include <gtest/gtest.h>

#include "taxsite/invoice_form.h"

namespace kestrova::taxsite {
namespace {

RpaLine vegetables() {
    return {.project_name = "蔬菜",
            .shousuo_guanjianci = "*蔬菜*蔬菜",
            .guige_xinghao = "",
            .danwei = "千克",
            .shuliang = "160",
            .danjia = "0.32",
            .jine = "51.85"};
}

RpaData expected_form() {
    RpaData data;
    data.client_name = "测试购方";
    data.tax_id = "91310000MA1MY0001A";
    data.shangpin_list = {vegetables()};
    return data;
}

// The row as the site shows it after a good fill: 160 kg for 51.85 at 9 %, with the unit price
// (51.85 / 160) and the tax (51.85 - 51.85 / 1.09 to cents) the site derived.
LineState matching_line() {
    LineState line;
    line.project_name = "*蔬菜*蔬菜";
    line.unit = "千克";
    line.quantity = "160";
    line.unit_price = "0.3240625";
    line.amount = "51.85";
    line.tax_rate = "9%";
    line.tax_amount = "4.28";
    return line;
}

FormState matching_form() {
    FormState form;
    form.lines = {matching_line()};
    form.total_amount = "51.85";
    form.remark_found = true;
    return form;
}

TEST(FormValidation, ErrorsInTheirOrder) {
    struct Case {
        const char* name;
        BuyerState buyer;
        FormState form;
        std::vector<std::string> errors;
    };
    const BuyerState right{"测试购方", "91310000MA1MY0001A"};
    auto with = [](auto change) {
        auto form = matching_form();
        change(form);
        return form;
    };
    const std::vector<Case> cases = {
        {"matching form", right, matching_form(), {}},
        {"ideographic blanks and outer blanks",
         {"\u3000测试购方 ", " 91310000MA1MY0001A"},
         with([](FormState& f) { f.lines[0].unit = "千克\u3000"; }),
         {}},
        {"both buyer fields wrong",
         {"错误购方", "WRONG"},
         matching_form(),
         {"购方名称不匹配：当前 错误购方，预期 测试购方",
          "购方纳税人识别号不匹配：当前 WRONG，预期 91310000MA1MY0001A"}},
        {"project read without the catalogue text",
         right,
         with([](FormState& f) { f.lines[0].project_name = "蔬菜"; }),
         {"第 1 行项目名称不匹配：当前 蔬菜，预期 *蔬菜*蔬菜"}},
        {"suggestions still open",
         right,
         with([](FormState& f) { f.popup_visible = true; }),
         {"项目名称候选弹层仍未关闭"}},
        {"amount empty, quantity as another decimal form",
         right,
         with([](FormState& f) {
             f.lines[0].amount = "";
             f.lines[0].quantity = "160.00";
         }),
         {"第 1 行金额小计不匹配：当前 <空>，预期 51.85"}},
        {"unit and quantity wrong, messages on the page",
         right,
         with([](FormState& f) {
             f.lines[0].unit = "";
             f.lines[0].quantity = "16";
             f.lines[0].unit_price = "3.240625";
             f.messages = {"税率/征收率未带出", "请输入正确的金额", "第三条", "第四条"};
         }),
         {"第 1 行单位不匹配：当前 <空>，预期 千克", "第 1 行数量不匹配：当前 16，预期 160",
          "页面存在校验提示：税率/征收率未带出；请输入正确的金额；第三条"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validation_errors(expected_form(), c.buyer, c.form), c.errors);
    }
}

// Each field read wrong, alone: what the check says about it.
TEST(FormValidation, EveryFieldIsReadBackAndCompared) {
    struct Case {
        const char* field;
        std::function<void(FormState&)> change;
        std::vector<std::string> reasons;
    };
    const BuyerState right{"测试购方", "91310000MA1MY0001A"};
    const auto line = [](auto change) { return [change](FormState& f) { change(f.lines[0]); }; };
    const std::vector<Case> cases = {
        {"spec",
         line([](LineState& l) { l.spec = "1kg"; }),
         {"第 1 行规格型号不匹配：当前 1kg，预期 <空>"}},
        {"unit",
         line([](LineState& l) { l.unit = "吨"; }),
         {"第 1 行单位不匹配：当前 吨，预期 千克"}},
        {"quantity not a number",
         line([](LineState& l) { l.quantity = "约三"; }),
         {"第 1 行数量不匹配：当前 约三，预期 160"}},
        // An amount the site took wrong also leaves what it derived from it off the task.
        {"amount",
         line([](LineState& l) { l.amount = "51.58"; }),
         {"第 1 行金额小计不匹配：当前 51.58，预期 51.85",
          "第 1 行单价与数量、金额不一致：当前 0.3240625，预期约 0.322375",
          "第 1 行税额与金额、税率不一致：当前 4.28，预期 4.26"}},
        {"tax rate not set by a pick",
         line([](LineState& l) { l.tax_rate = ""; }),
         {"第 1 行税率/征收率未带出：当前 <空>，预期 所选商品编码的税率"}},
        {"tax rate unreadable",
         line([](LineState& l) { l.tax_rate = "待定"; }),
         {"第 1 行税率/征收率无法识别：当前 待定"}},
        {"unit price not derived",
         line([](LineState& l) { l.unit_price = ""; }),
         {"第 1 行单价未由税局反推：当前 <空>"}},
        {"unit price of another quantity",
         line([](LineState& l) { l.unit_price = "3.240625"; }),
         {"第 1 行单价与数量、金额不一致：当前 3.240625，预期约 0.3240625"}},
        {"tax of another rate",
         line([](LineState& l) { l.tax_amount = "5.97"; }),
         {"第 1 行税额与金额、税率不一致：当前 5.97，预期 4.28"}},
        {"tax missing",
         line([](LineState& l) { l.tax_amount = ""; }),
         {"第 1 行税额与金额、税率不一致：当前 <空>，预期 4.28"}},
        {"total not shown",
         [](FormState& f) { f.total_amount = ""; },
         {"价税合计不匹配：当前 <空>，预期 51.85"}},
        {"total of something else",
         [](FormState& f) { f.total_amount = "518.50"; },
         {"价税合计不匹配：当前 518.50，预期 51.85"}},
        {"a second row",
         [](FormState& f) { f.lines.push_back(LineState{}); },
         {"明细行数不匹配：当前 2，预期 1"}},
        {"no row", [](FormState& f) { f.lines.clear(); }, {"明细行数不匹配：当前 0，预期 1"}},
        {"a remark the task does not have",
         [](FormState& f) { f.remark = "旧备注"; },
         {"备注不匹配：当前 旧备注，预期 <空>"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        auto form = matching_form();
        c.change(form);
        EXPECT_EQ(validation_errors(expected_form(), right, form), c.reasons);
    }
}

// Rounding the site may do: a unit price cut to its shown places, a rate as a fraction, a tax a
// cent off from its own rounding of the net amount.
TEST(FormValidation, DerivedValuesPassWithinTheSitesRounding) {
    const BuyerState right{"测试购方", "91310000MA1MY0001A"};
    for (const auto& [price, rate, tax] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"0.32406", "9%", "4.28"},
             {"0.324063", "0.09", "4.29"},
             {"0.3240625", "9.00%", "4.27"}}) {
        SCOPED_TRACE(price + " " + rate + " " + tax);
        auto form = matching_form();
        form.lines[0].unit_price = price;
        form.lines[0].tax_rate = rate;
        form.lines[0].tax_amount = tax;
        EXPECT_TRUE(validation_errors(expected_form(), right, form).empty());
    }
}

TEST(FormValidation, WhatTheTaskLeavesOpen) {
    RpaData data = expected_form();
    data.tax_id.clear();
    FormState form = matching_form();
    // A buyer without a number takes whatever number the site filled in.
    EXPECT_TRUE(validation_errors(data, {"测试购方", "ANY"}, form).empty());
    // Without a search keyword the project name is what must show.
    data.shangpin_list[0].shousuo_guanjianci.clear();
    form.lines[0].project_name = "蔬菜";
    EXPECT_TRUE(validation_errors(data, {"测试购方", ""}, form).empty());
    // An amount the task does not give is never taken for matching.
    data.shangpin_list[0].jine = "";
    EXPECT_FALSE(validation_errors(data, {"测试购方", ""}, form).empty());
    EXPECT_EQ(normalize_form_text("\u3000 a\u3000b "), "a b");
}

TEST(FormValidation, TheRemarkReadsAsTheTasksNote) {
    struct Case {
        const char* name;
        bool found;
        std::string remark;
        std::vector<std::string> errors;
    };
    RpaData data = expected_form();
    data.note = "合同编号：HT-2026-0005\r\n项目地址：合肥";
    const BuyerState right{"测试购方", "91310000MA1MY0001A"};
    for (const auto& c : std::vector<Case>{
             {"as typed, the browser's line breaks",
              true,
              "合同编号：HT-2026-0005\n项目地址：合肥 ",
              {}},
             {"left empty",
              true,
              "",
              {"备注不匹配：当前 <空>，预期 合同编号：HT-2026-0005\n项目地址：合肥"}},
             {"cut by the site",
              true,
              "合同编号：HT-2026",
              {"备注不匹配：当前 合同编号：HT-2026，预期 合同编号：HT-2026-0005\n项目地址：合肥"}},
             {"no field on the page",
              false,
              "",
              {"备注不匹配：当前 <未找到备注输入框>，预期 合同编号：HT-2026-0005\n项目地址：合肥"}},
         }) {
        SCOPED_TRACE(c.name);
        auto form = matching_form();
        form.remark_found = c.found;
        form.remark = c.remark;
        EXPECT_EQ(validation_errors(data, right, form), c.errors);
    }
    // A task without a remark accepts a page without the field.
    auto form = matching_form();
    form.remark_found = false;
    EXPECT_TRUE(validation_errors(expected_form(), right, form).empty());
}

// Several rows: each is compared with its own line, and the total with their sum.
TEST(FormValidation, EveryRowAgainstItsOwnLine) {
    RpaData data = expected_form();
    data.shangpin_list.push_back({.project_name = "苹果",
                                  .shousuo_guanjianci = "*水果*苹果",
                                  .guige_xinghao = "",
                                  .danwei = "箱",
                                  .shuliang = "2",
                                  .danjia = "",
                                  .jine = "100"});
    FormState form = matching_form();
    LineState apples{.project_name = "*水果*苹果",
                     .spec = "",
                     .unit = "箱",
                     .quantity = "2",
                     .unit_price = "50",
                     .amount = "100.00",
                     .tax_rate = "9%",
                     .tax_amount = "8.26"};
    form.lines.push_back(apples);
    form.total_amount = "151.85";
    const BuyerState right{"测试购方", "91310000MA1MY0001A"};
    EXPECT_EQ(validation_errors(data, right, form), std::vector<std::string>{});

    // Rows swapped: both rows are wrong, each by its own row number.
    std::swap(form.lines[0], form.lines[1]);
    const auto errors = validation_errors(data, right, form);
    ASSERT_GE(errors.size(), 2U);
    EXPECT_EQ(errors[0], "第 1 行项目名称不匹配：当前 *水果*苹果，预期 *蔬菜*蔬菜");
    EXPECT_NE(std::find(errors.begin(), errors.end(),
                        "第 2 行项目名称不匹配：当前 *蔬菜*蔬菜，预期 *水果*苹果"),
              errors.end());

    // The total of the first row only.
    std::swap(form.lines[0], form.lines[1]);
    form.total_amount = "51.85";
    EXPECT_EQ(validation_errors(data, right, form),
              std::vector<std::string>{"价税合计不匹配：当前 51.85，预期 151.85"});
}

}  // namespace
}  // namespace kestrova::taxsite
