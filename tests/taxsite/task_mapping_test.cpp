#include "taxsite/task_mapping.h"

#include <gtest/gtest.h>

#include "taxsite/flow_driver.h"
#include "taxsite/sample_task.h"

namespace kestrova::taxsite {
namespace {

model::InvoiceTask vegetables_task() {
    auto task = vegetable_task("安徽青禾农产品有限公司", "测试购方", "91310000MA1MY0001A");
    task.task_id = "t-1";
    task.buyer_email = "buyer@example.com";
    task.invoice_subject_bank_name = "现金";
    task.invoice_subject_bank_account = "0";
    task.note = "备注";
    task.items[0].quantity = "160.0000";
    return task;
}

TEST(TaskMapping, RpaDataAndMerchantConfigOfAOneLineTask) {
    const auto data = task_to_rpa_data(vegetables_task());
    EXPECT_EQ(data.renwu_id, "t-1");
    EXPECT_EQ(data.client_name, "测试购方");
    EXPECT_EQ(data.tax_id, "91310000MA1MY0001A");
    EXPECT_EQ(data.email, "buyer@example.com");
    EXPECT_EQ(data.shangpin_list, (std::vector<RpaLine>{{.project_name = "蔬菜",
                                                         .shousuo_guanjianci = "*蔬菜*蔬菜",
                                                         .guige_xinghao = "500g",
                                                         .danwei = "千克",
                                                         .shuliang = "160",
                                                         .danjia = "0.32",
                                                         .jine = "51.85"}}));
    // Bank texts go to the form exactly as the task has them.
    EXPECT_EQ(data.merchant_bank_name, "现金");
    EXPECT_EQ(data.merchant_bank_account, "0");
    EXPECT_FALSE(data.merchant_bank_info_preset);
    EXPECT_EQ(data.note, "备注");

    EXPECT_EQ(task_to_merchant_config(vegetables_task()).shanghu_ming, "安徽青禾农产品有限公司");
}

// Every item becomes its own line, in order; a line without amounts does not borrow the task's
// total when there are others beside it.
TEST(TaskMapping, EveryItemIsALine) {
    auto task = vegetables_task();
    task.total_amount = "151.85";
    task.items.push_back({.product_name = "苹果",
                          .search_keyword = "",
                          .spec = "",
                          .unit = "",
                          .quantity = "2.5000",
                          .unit_price = "",
                          .amount = ""});
    task.items.push_back({.product_name = "大米",
                          .search_keyword = "*谷物*大米",
                          .unit = "袋",
                          .quantity = "",
                          .unit_price = "100",
                          .amount = "100.00"});
    const auto lines = task_to_rpa_data(task).shangpin_list;
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[0].project_name, "蔬菜");
    EXPECT_EQ(lines[1], (RpaLine{.project_name = "苹果",
                                 .shousuo_guanjianci = "苹果",
                                 .guige_xinghao = "",
                                 .danwei = "项",
                                 .shuliang = "2.5",
                                 .danjia = "",
                                 .jine = ""}));
    EXPECT_EQ(lines[2], (RpaLine{.project_name = "大米",
                                 .shousuo_guanjianci = "*谷物*大米",
                                 .guige_xinghao = "",
                                 .danwei = "袋",
                                 .shuliang = "1",
                                 .danjia = "100",
                                 .jine = "100.00"}));
}

TEST(TaskMapping, MissingPartsFallBack) {
    auto task = vegetables_task();
    task.invoice_subject_bank_info_preset = true;
    task.invoice_subject_bank_name.clear();
    task.invoice_subject_bank_account.clear();
    task.items[0].search_keyword.clear();
    task.items[0].unit.clear();
    task.items[0].amount.clear();
    EXPECT_TRUE(task_to_rpa_data(task).merchant_bank_info_preset);
    const auto line = task_to_rpa_data(task).shangpin_list.at(0);
    EXPECT_EQ(line.danwei, "项");
    EXPECT_EQ(line.shousuo_guanjianci, "蔬菜");
    // The one line of a task may leave its amount to the task's total.
    EXPECT_EQ(line.jine, "51.85");

    task.items.clear();
    const auto data = task_to_rpa_data(task);
    ASSERT_EQ(data.shangpin_list.size(), 1U);
    EXPECT_EQ(data.shangpin_list[0].project_name, "");
    EXPECT_EQ(data.shangpin_list[0].danwei, "项");
    EXPECT_EQ(data.shangpin_list[0].shuliang, "1");
    EXPECT_EQ(data.shangpin_list[0].danjia, "51.85");
    EXPECT_EQ(data.shangpin_list[0].jine, "51.85");
}

TEST(TaskMapping, QuantitiesWithoutRedundantZeros) {
    struct Case {
        const char* value;
        const char* expected;
    };
    for (const auto& c : {Case{"1.0000", "1"}, Case{"1.5000", "1.5"}, Case{"2.2500", "2.25"},
                          Case{"0.1250", "0.125"}, Case{" 160 ", "160"}, Case{"", "1"},
                          Case{"  ", "1"}, Case{"1E+2", "100"}, Case{"约三件", "约三件"}}) {
        EXPECT_EQ(format_rpa_quantity(c.value), c.expected) << c.value;
    }
}

TEST(TaskMapping, InvoiceNumberFromTheFileName) {
    struct Case {
        const char* path;
        const char* expected;
    };
    for (const auto& c : {
             Case{"/pdf/2026-07-15/测试购方_26342000002239653841.pdf", "26342000002239653841"},
             Case{"dzfp_26342000002239653841_20260715.pdf", "26342000002239653841"},
             Case{"1234567890_26342000002239653841.pdf", "26342000002239653841"},
             Case{"26342000002239653841_1234567890.pdf", "1234567890"},
             Case{"C:\\\\pdf\\\\buyer_123456789.pdf", ""},
             Case{"1234567890123/buyer.pdf", ""},
             Case{"", ""},
         }) {
        EXPECT_EQ(invoice_number_from_path(c.path), c.expected) << c.path;
    }
}

// A task the site cannot take is refused before anything touches the site: no tab is even needed.
TEST(TaskMapping, TasksTheSiteCannotTakeAreRefusedBeforeTheSiteIsTouched) {
    auto task = vegetables_task();
    task.items.push_back(task.items[0]);
    std::vector<std::string> lines;
    try {
        run_tax_site_flow(nullptr, task, "/nonexistent",
                          [&](const std::string& line) { lines.push_back(line); }, {});
        FAIL() << "refused nothing";
    } catch (const TaxSiteFlowError& error) {
        EXPECT_STREQ(error.what(), "商品明细金额合计 103.70 与任务总金额 51.85 不一致");
    }
    EXPECT_TRUE(lines.empty());
}

TEST(FlowOutcome, MayHaveBeenIssuedNamesTheNumberWhenOneWasRead) {
    const InvoiceMayHaveBeenIssued with_number("发票文件下载失败", "26342000002239653841", false);
    EXPECT_STREQ(with_number.what(),
                 "发票开具已提交，可能已开具（数电发票号码 26342000002239653841），请在税局核实："
                 "发票文件下载失败");
    const InvoiceMayHaveBeenIssued without("等待发票下载按钮超时", "", true);
    EXPECT_STREQ(without.what(), "发票开具已提交，可能已开具，请在税局核实：等待发票下载按钮超时");
    EXPECT_TRUE(without.login_expired());
    // A handler that puts failed tasks back never catches it by accident.
    EXPECT_FALSE((std::is_base_of_v<TaxSiteFlowError, InvoiceMayHaveBeenIssued>));
    EXPECT_TRUE((std::is_base_of_v<TaxSiteFlowError, TaxSiteLoginExpired>));
}

}  // namespace
}  // namespace kestrova::taxsite
