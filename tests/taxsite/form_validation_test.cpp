#include <gtest/gtest.h>

#include "taxsite/invoice_form.h"

namespace kestrova::taxsite {
namespace {

RpaData expected_form() {
    RpaData data;
    data.client_name = "测试购方";
    data.tax_id = "91310000MA1MY0001A";
    data.project_name = "蔬菜";
    data.danwei = "千克";
    data.shuliang = "160";
    data.danjia = "0.32";
    data.jine = "51.85";
    return data;
}

FormState matching_form() {
    FormState form;
    form.project_name = "*蔬菜*蔬菜";
    form.unit = "千克";
    form.quantity = "160";
    form.unit_price = "0.3168316831683";
    form.amount = "51.85";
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
        // The unit price is the site's own; it is never compared.
        {"matching form", right, matching_form(), {}},
        {"ideographic blanks and outer blanks",
         {"\u3000测试购方 ", " 91310000MA1MY0001A"},
         with([](FormState& f) { f.unit = "千克\u3000"; }),
         {}},
        {"both buyer fields wrong",
         {"错误购方", "WRONG"},
         matching_form(),
         {"购方名称不匹配：当前 错误购方，预期 测试购方",
          "购方纳税人识别号不匹配：当前 WRONG，预期 91310000MA1MY0001A"}},
        {"project read without the catalogue text",
         right,
         with([](FormState& f) { f.project_name = "蔬菜"; }),
         {"项目名称不匹配：当前 蔬菜，预期 *蔬菜*蔬菜"}},
        {"suggestions still open",
         right,
         with([](FormState& f) { f.popup_visible = true; }),
         {"项目名称候选弹层仍未关闭"}},
        {"amount empty, quantity as another decimal form",
         right,
         with([](FormState& f) {
             f.amount = "";
             f.quantity = "160.00";
         }),
         {"金额小计不匹配：当前 <空>，预期 51.85"}},
        {"unit and quantity wrong, messages on the page",
         right,
         with([](FormState& f) {
             f.unit = "";
             f.quantity = "16";
             f.messages = {"税率/征收率未带出", "请输入正确的金额", "第三条", "第四条"};
         }),
         {"单位不匹配：当前 <空>，预期 千克", "数量不匹配：当前 16，预期 160",
          "页面存在校验提示：税率/征收率未带出；请输入正确的金额；第三条"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validation_errors(expected_form(), "蔬菜", "*蔬菜*蔬菜", c.buyer, c.form),
                  c.errors);
    }
}

TEST(FormValidation, EmptyExpectationsMatchAnythingAndTextsCompareAsTexts) {
    RpaData data = expected_form();
    data.tax_id.clear();
    data.jine = "";
    data.shuliang = "约三";
    FormState form = matching_form();
    form.quantity = "约三";
    form.amount = "999";
    EXPECT_TRUE(validation_errors(data, "蔬菜", "*蔬菜*蔬菜", {"测试购方", "ANY"}, form).empty());
    // Without a search keyword the project name is what must show.
    form.project_name = "蔬菜";
    EXPECT_TRUE(validation_errors(data, "蔬菜", "", {"测试购方", ""}, form).empty());
    EXPECT_EQ(normalize_form_text("\u3000 a\u3000b "), "a b");
}

}  // namespace
}  // namespace kestrova::taxsite
