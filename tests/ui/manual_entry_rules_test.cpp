// Manual entry without widgets: lines from products and AI results, the save rules and payload,
// the form's choices, the buyer-suggestion rules.
#include "ui/logic/manual_entry_rules.h"
#include "ui/logic/manual_entry_form.h"

#include <gtest/gtest.h>

namespace kestrova::ui {
namespace {

using model::InvoiceLine;
using model::Product;
using nlohmann::json;

Product product(const std::string& id, const std::string& name, const std::string& quantity,
                const std::string& price) {
    return Product{.id = id,
                   .name = name,
                   .search_keyword = "*服务*" + name,
                   .default_quantity = quantity,
                   .default_unit_price = price};
}

model::QrCode qrcode(const std::string& subject, const std::string& product_id) {
    return model::QrCode{
        .id = "qr-" + subject, .invoice_subject_id = subject, .default_product_id = product_id};
}

TEST(ManualEntryRules, DefaultProductOfASubjectComesFromItsFirstQrCode) {
    const std::vector<Product> products = {product("p1", "软件开发", "1", "0"),
                                           product("p2", "咨询服务", "1", "500")};
    const std::vector<model::QrCode> codes = {qrcode("s1", ""), qrcode("s2", "p2"),
                                              qrcode("s2", "p1")};
    EXPECT_EQ(manual_entry_default_product_for_subject("s2", codes, products), "p2");
    EXPECT_EQ(manual_entry_default_product_for_subject(" s2 ", codes, products), "p2");
    EXPECT_EQ(manual_entry_default_product_for_subject("s1", codes, products), "p1");
    EXPECT_EQ(manual_entry_default_product_for_subject("s3", codes, products), "p1");
    EXPECT_EQ(manual_entry_default_product_for_subject("s3", codes, {}), "");
}

TEST(ManualEntryRules, LineFromAProductPricesItOrLeavesThePriceOpen) {
    const struct {
        const char* name;
        Product product;
        const char* amount;
        InvoiceLine expected;
    } cases[] = {
        {"no price: quantity kept, price and amount to fill in",
         product("p", "服务", "2", "0.00"),
         "",
         {.quantity = "2"}},
        {"priced: amount follows",
         product("p", "服务", "2", "30.00"),
         "",
         {.quantity = "2", .unit_price = "30", .amount = "60"}},
        {"priced product ignores the amount",
         product("p", "服务", "2", "30"),
         "99",
         {.quantity = "2", .unit_price = "30", .amount = "60"}},
        {"no price: the amount gives the price",
         product("p", "服务", "3", ""),
         "100",
         {.quantity = "3", .unit_price = "33.333333", .amount = "100"}},
        {"empty quantity is 1",
         product("p", "服务", "", "10"),
         "",
         {.quantity = "1", .unit_price = "10", .amount = "10"}},
    };
    for (const auto& c : cases) {
        InvoiceLine expected = c.expected;
        expected.product_id = "p";
        expected.product_name = "服务";
        expected.search_keyword = "*服务*服务";
        EXPECT_EQ(manual_entry_line_from_product(c.product, c.amount), expected) << c.name;
    }
}

TEST(ManualEntryRules, SavingRefusesLinesWithoutPositiveValues) {
    const struct {
        std::vector<InvoiceLine> lines;
        const char* error;
    } cases[] = {
        {{}, "请至少添加一条商品明细。"},
        {{{.product_name = "  "}}, "请至少添加一条商品明细。"},
        {{{.product_name = "服务", .quantity = "1", .unit_price = "0", .amount = "0"}},
         "商品明细单价必须大于 0。"},
        {{{.product_name = "服务", .quantity = "1", .unit_price = "0.001"}},
         "商品明细金额必须大于 0。"},
        {{{.product_name = "服务", .quantity = "2", .unit_price = "40"}}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_manual_entry_items(c.lines).error, c.error)
            << (c.lines.empty() ? "" : c.lines[0].unit_price);
    }
    const NormalizedEntryItems ok = normalize_manual_entry_items(
        {{.product_name = " 服务 ", .unit = "", .quantity = "2", .unit_price = "40"},
         {.product_name = "维护", .quantity = "1", .amount = "20.50"}});
    EXPECT_EQ(ok.total_amount, "100.5");
    EXPECT_EQ(ok.items[0].unit, "项");
    EXPECT_EQ(ok.items[1].unit_price, "20.5");
    EXPECT_EQ(manual_entry_total_text({}), "0");
}

TEST(ManualEntryAi, ATotalAloneGivesOneLineOfTheDefaultProduct) {
    Product unpriced = product("p1", "软件开发", "1", "");
    const auto lines = manual_entry_items_from_ai_result(json{{"total_amount", "88.88"}}, unpriced);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (InvoiceLine{.product_id = "p1",
                                     .product_name = "软件开发",
                                     .search_keyword = "*服务*软件开发",
                                     .unit = "项",
                                     .quantity = "1",
                                     .unit_price = "88.88",
                                     .amount = "88.88"}));
    // "amount" stands in for a missing total; an empty list of items counts as none.
    EXPECT_EQ(manual_entry_items_from_ai_result(json{{"amount", 50}, {"items", json::array()}},
                                                unpriced)[0]
                  .amount,
              "50");
}

// An item's own quantity, price and amount decide its line; the default product supplies the
// product and whatever the item leaves out.
TEST(ManualEntryAi, ItemsOverlayTheDefaultProduct) {
    const Product priced = product("p2", "咨询服务", "1", "500");
    const json result = {{"total_amount", "300"},
                         {"items",
                          {{{"quantity", "3"}, {"unit_price", "10"}},
                           {{"quantity", "2"}, {"amount", "90"}},
                           {{"spec", "A型"}, {"unit", "次"}},
                           "not a record",
                           {{"name", "设计费"}, {"quantity", ""}}}}};
    const auto lines = manual_entry_items_from_ai_result(result, priced);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ((std::vector<std::string>{lines[0].quantity, lines[0].unit_price, lines[0].amount}),
              (std::vector<std::string>{"3", "10", "30"}));
    EXPECT_EQ((std::vector<std::string>{lines[1].quantity, lines[1].unit_price, lines[1].amount}),
              (std::vector<std::string>{"2", "45", "90"}));
    // Nothing of its own: the product's price wins over the result's total.
    EXPECT_EQ((std::vector<std::string>{lines[2].spec, lines[2].unit, lines[2].amount}),
              (std::vector<std::string>{"A型", "次", "500"}));
    EXPECT_EQ(lines[3].product_name, "设计费");
    EXPECT_EQ(lines[3].product_id, "p2");
    for (const auto& line : lines) EXPECT_EQ(line.search_keyword, "*服务*咨询服务");
}

TEST(ManualEntryAi, NestedRecordOverlaysTheOuterOneAndNamesTheBuyer) {
    const json result = {{"buyer_name", "外层"},
                         {"remark", "外层备注"},
                         {"data", "not a record"},
                         {"parsed",
                          {{"company_name", "安徽测试科技有限公司"},
                           {"buyer_name", ""},
                           {"tax_no", "91340100MA2N0XXXXA"},
                           {"email", "cw@ahcs.cn"}}},
                         {"invoice", {{"buyer_name", "不用"}}}};
    const json flat = flatten_ai_result(result);
    const AiBuyerFields fields = ai_buyer_fields(flat);
    EXPECT_EQ(fields.buyer_name, "安徽测试科技有限公司");
    EXPECT_EQ(fields.buyer_tax_id, "91340100MA2N0XXXXA");
    EXPECT_EQ(fields.buyer_email, "cw@ahcs.cn");
    EXPECT_EQ(fields.note, "外层备注");
    EXPECT_EQ(ai_buyer_fields(flatten_ai_result(json::array())).buyer_name, "");
}

TEST(ManualEntryAi, QuotaText) {
    EXPECT_EQ(ai_quota_text(std::nullopt), "AI识别剩余次数：-- 次");
    EXPECT_EQ(ai_quota_text(api::AiPolicy{.remaining_quota = 7, .total_quota = 100}),
              "AI识别剩余次数：7 次");
    EXPECT_EQ(ai_quota_text(api::AiPolicy{.total_quota = 10, .used_count = 3}),
              "AI识别剩余次数：7 次");
    EXPECT_EQ(ai_quota_text(api::AiPolicy{.used_count = 3}), "AI识别剩余次数：0 次");
}

TEST(ManualEntryBuyers, OnlyTheLatestAnswerThatStillFitsTheFieldIsUsed) {
    EXPECT_EQ(buyer_search_query(" 安 "), std::nullopt);
    EXPECT_EQ(buyer_search_query(" 安徽 "), "安徽");
    EXPECT_TRUE(buyer_answer_is_current("安徽", "安徽", "安徽测试"));
    EXPECT_FALSE(buyer_answer_is_current("安徽", "安徽测试", "安徽测试"));
    EXPECT_FALSE(buyer_answer_is_current("安徽", "安徽", "上海"));
    const std::vector<api::BuyerSuggestion> suggestions = {{"安徽测试有限公司", "A1", {"a@x.cn"}},
                                                           {" 安徽测试 ", "A2", {}}};
    ASSERT_NE(chosen_buyer_suggestion(suggestions, "安徽测试"), nullptr);
    EXPECT_EQ(chosen_buyer_suggestion(suggestions, "安徽测试")->tax_id, "A2");
    EXPECT_EQ(chosen_buyer_suggestion(suggestions, "安徽"), nullptr);
}

TEST(ManualEntryItemEditor, AmountFollowsQuantityAndPrice) {
    EXPECT_EQ(item_editor_amount("3", "0.835"), "2.5");
    EXPECT_EQ(item_editor_amount("3", ""), "0");
    EXPECT_EQ(item_editor_amount("", "12"), "12");
    const InvoiceLine line =
        item_editor_line(product("p1", " 软件开发 ", "1", "0"), " 标准版 ", " ", "2", "", "90");
    EXPECT_EQ(line, (InvoiceLine{.product_id = "p1",
                                 .product_name = "软件开发",
                                 .search_keyword = "*服务* 软件开发 ",
                                 .spec = "标准版",
                                 .unit = "项",
                                 .quantity = "2",
                                 .unit_price = "45",
                                 .amount = "90"}));
}

class ManualEntryFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form.set_reference_data(
            {{.id = "s1", .name = "甲公司"},
             {.id = "s2", .name = "乙公司", .is_default = true},
             {.id = "s3", .name = " 甲公司 "}},
            {product("p1", "软件开发", "1", ""), product("p2", "咨询服务", "2", "500")},
            {qrcode("s2", "p2")});
    }
    ManualEntryForm form;
};

TEST_F(ManualEntryFormTest, StartsWithTheDefaultSubjectItsProductAndOneLine) {
    EXPECT_EQ(form.subject_id(), "s2");
    EXPECT_EQ(form.default_product_id(), "p2");
    ASSERT_EQ(form.lines().size(), 1u);
    EXPECT_EQ(form.lines()[0].amount, "1000");
    EXPECT_EQ(form.total_text(), "1000");
    // Equal names: one choice, standing for the later subject.
    EXPECT_EQ(form.subject_choices(), (std::vector<Choice>{{"甲公司", "s3"}, {"乙公司", "s2"}}));

    form.choose_subject("s1");  // not bound: the first product
    EXPECT_EQ(form.default_product_id(), "p1");
    EXPECT_EQ(form.lines()[0].product_id, "p1");
    ASSERT_FALSE(form.add_line());
    form.choose_default_product("p2");  // two lines: they stay
    EXPECT_EQ(form.lines().size(), 2u);
    EXPECT_EQ(form.lines()[1].product_id, "p1");
    form.remove_line(0);
    form.choose_default_product("p2");  // one line: replaced
    EXPECT_EQ(form.lines()[0].product_id, "p2");

    // New lists keep what is chosen and the lines.
    form.set_reference_data({{.id = "s1", .name = "甲公司"}}, {product("p2", "咨询服务", "1", "9")},
                            {});
    EXPECT_EQ(form.subject_id(), "s1");
    EXPECT_EQ(form.default_product_id(), "p2");
    EXPECT_EQ(form.lines().size(), 1u);
}

TEST_F(ManualEntryFormTest, TheDraftNeedsSubjectProductBuyerAndTaxIdInThatOrder) {
    ManualEntryForm empty;
    EXPECT_EQ(std::get<FormWarning>(empty.task_draft({"买方", "税号"})).text, "请选择开票主体。");
    EXPECT_EQ(std::get<FormWarning>(form.task_draft({" ", "税号"})).text, "请填写购方名称。");
    EXPECT_EQ(std::get<FormWarning>(form.task_draft({"买方", " "})),
              (FormWarning{"资料不完整", "请填写纳税人识别号。"}));
    form.remove_line(0);
    EXPECT_EQ(std::get<FormWarning>(form.task_draft({"买方", "税号"})).text,
              "请至少添加一条商品明细。");
    ASSERT_FALSE(form.add_line());

    const auto draft = std::get<api::ManualTaskDraft>(
        form.task_draft({" 安徽测试科技有限公司 ", " 91340100MA2N0XXXXA ", " ", " 加急 "}));
    EXPECT_EQ(draft.invoice_subject_id, "s2");
    EXPECT_EQ(draft.default_product_id, "p2");
    EXPECT_EQ(draft.buyer_name, "安徽测试科技有限公司");
    EXPECT_EQ(draft.buyer_tax_id, "91340100MA2N0XXXXA");
    EXPECT_EQ(draft.buyer_email, "");
    EXPECT_EQ(draft.total_amount, "1000");
    EXPECT_EQ(draft.note, "加急");
    EXPECT_EQ(draft.source, "client_manual");
    EXPECT_EQ(draft.ai_log_id, "");
}

TEST_F(ManualEntryFormTest, AnAiResultIsAppliedOnceAndMarksTheDraftUntilCleared) {
    const json result = {{"buyer_name", "安徽测试"}, {"total_amount", "88.88"}};
    const auto fields = form.apply_ai_result("job-1", result);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->buyer_name, "安徽测试");
    EXPECT_EQ(form.lines()[0].amount, "1000");  // the priced default product keeps its price

    form.replace_line(0, {.product_id = "p1",
                          .product_name = "软件开发",
                          .quantity = "1",
                          .unit_price = "5",
                          .amount = "5"});
    EXPECT_FALSE(form.apply_ai_result("job-1", result));  // the same job never twice
    EXPECT_EQ(form.lines()[0].amount, "5");

    const auto draft =
        std::get<api::ManualTaskDraft>(form.task_draft({"安徽测试", "91340100MA2N0XXXXA"}));
    EXPECT_EQ(draft.source, "client_ai");
    EXPECT_EQ(draft.ai_log_id, "job-1");

    form.clear();
    EXPECT_EQ(form.applied_ai_job_id(), "");
    EXPECT_EQ(form.lines().size(), 1u);
    EXPECT_EQ(form.lines()[0].product_id, "p2");
    EXPECT_EQ(
        std::get<api::ManualTaskDraft>(form.task_draft({"安徽测试", "91340100MA2N0XXXXA"})).source,
        "client_manual");
}

}  // namespace
}  // namespace kestrova::ui
