// What a task must satisfy before the tax site sees it: its amounts and items.
#include "taxsite/task_checks.h"

#include <gtest/gtest.h>

namespace kestrova::taxsite {
namespace {

model::InvoiceLine line(const std::string& amount, const std::string& quantity = "1",
                        const std::string& unit_price = "") {
    return {
        .product_name = "服务", .quantity = quantity, .unit_price = unit_price, .amount = amount};
}

struct AmountCase {
    const char* name;
    std::string total;
    std::vector<model::InvoiceLine> items;
    std::string answer;
};

class AmountConsistency : public ::testing::TestWithParam<AmountCase> {};

TEST_P(AmountConsistency, AnswersTheReasonOrNothing) {
    model::InvoiceTask task;
    task.total_amount = GetParam().total;
    task.items = GetParam().items;
    EXPECT_EQ(validate_task_amount_consistency(task), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AmountConsistency,
    ::testing::Values(AmountCase{"lines_short_of_total",
                                 "3.00",
                                 {line("1.00"), line("1.00")},
                                 "商品明细金额合计 2.00 与任务总金额 3.00 不一致"},
                      AmountCase{
                          "one_line_with_its_price", "51.85", {line("51.85", "160", "0.32")}, ""},
                      AmountCase{"equal_to_the_cent", "10", {line("3.333"), line("6.667")}, ""},
                      // 0.005 goes to the even cent: 0.00, which is not the total's 0.01.
                      AmountCase{"ties_go_to_even",
                                 "0.01",
                                 {line("0.005")},
                                 "商品明细金额合计 0.00 与任务总金额 0.01 不一致"},
                      AmountCase{"line_amount_not_a_number",
                                 "5",
                                 {line("5"), line("abc")},
                                 "第 2 条商品明细金额小计无效"},
                      AmountCase{"total_not_a_number", "", {line("1.00")}, ""},
                      AmountCase{"no_lines", "9.99", {}, ""}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

struct RefusalCase {
    const char* name;
    std::vector<model::InvoiceLine> items;
    std::string total;
    std::string reason;
};

class SiteRefusal : public ::testing::TestWithParam<RefusalCase> {};

// What the site's form would refuse is refused before the site, each with its own reason.
TEST_P(SiteRefusal, AnswersTheReasonOrNothing) {
    model::InvoiceTask task;
    task.total_amount = GetParam().total;
    task.items = GetParam().items;
    EXPECT_EQ(task_refusal_reason(task), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SiteRefusal,
    ::testing::Values(
        RefusalCase{"taken", {line("51.85", "160", "0.32"), line("100", "")}, "151.85", ""},
        RefusalCase{
            "several_lines_taken", {line("1.00"), line("2.50", "0.5"), line("3", "3")}, "6.50", ""},
        RefusalCase{"inconsistent_first",
                    {line("1.00"), line("1.00")},
                    "3.00",
                    "商品明细金额合计 2.00 与任务总金额 3.00 不一致"},
        RefusalCase{"no_items", {}, "9.99", "任务没有商品明细，无法在税局开具"},
        // Refused whatever the total says, and before the amounts of the others are added up.
        RefusalCase{"item_not_a_record",
                    {line("5"), model::InvoiceLine{.malformed = true}},
                    "",
                    "第 2 条商品明细格式无效"},
        RefusalCase{"item_not_a_record_beside_a_consistent_total",
                    {line("5"), model::InvoiceLine{.malformed = true}},
                    "5",
                    "第 2 条商品明细格式无效"},
        RefusalCase{"sub_cent_amount",
                    {line("3.333"), line("6.667")},
                    "10",
                    "第 1 条商品明细金额 3.333 超过两位小数，税局只接受精确到分的金额"},
        RefusalCase{"trailing_zeros_are_cents", {line("3.3300")}, "3.33", ""},
        RefusalCase{"zero_amount", {line("5"), line("0")}, "5", "第 2 条商品明细金额 0 必须大于 0"},
        RefusalCase{"empty_amount_without_total",
                    {line("")},
                    "",
                    "第 1 条商品明细金额小计无效：当前 <空>，预期 大于 0 的金额"},
        RefusalCase{"quantity_not_a_number",
                    {line("5", "约三")},
                    "5",
                    "第 1 条商品明细数量 约三 无效，税局只接受大于 0 的数量"},
        RefusalCase{"negative_quantity",
                    {line("5", "-1")},
                    "5",
                    "第 1 条商品明细数量 -1 无效，税局只接受大于 0 的数量"},
        RefusalCase{"no_product_name",
                    {model::InvoiceLine{.quantity = "1", .amount = "5"}},
                    "5",
                    "第 1 条商品明细缺少商品名称，无法在税局选择商品编码"},
        RefusalCase{"amount_beyond_one_line",
                    {line("1000000000000000")},
                    "1000000000000000",
                    "第 1 条商品明细金额 1000000000000000 超过税局单行上限 99999999.99"},
        RefusalCase{"quantity_beyond_the_site_at_a_small_price",
                    {line("1000000", "100000000")},
                    "1000000",
                    "第 1 条商品明细数量 100000000 超过税局上限 99999999"},
        RefusalCase{"lines_beyond_one_invoice",
                    {line("60000000"), line("60000000")},
                    "120000000",
                    "商品明细金额合计 120000000.00 超过单张发票上限 99999999.99"},
        RefusalCase{"at_the_limits", {line("99999999.99", "99999999")}, "99999999.99", ""},
        // A cent spread over more pieces than the site's unit price has places.
        RefusalCase{"price_below_the_sites_places",
                    {line("0.01", "100000000000000")},
                    "0.01",
                    "第 1 条商品明细数量 100000000000000 与金额 0.01 无法得到税局可开具的单价"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace kestrova::taxsite
