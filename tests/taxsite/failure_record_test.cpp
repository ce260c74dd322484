#include "taxsite/failure_record.h"

#include <gtest/gtest.h>

#include "core/data_dir_layout.h"
#include "support/temp_dir.h"

namespace kestrova::taxsite {
namespace {

namespace fs = std::filesystem;

TEST(FailureRecord, AddressesLoseTheValuesOfSecretParameters) {
    struct Case {
        const char* address;
        const char* expected;
    };
    for (const auto& c : {
             Case{"https://tpass.example.gov.cn:8443/#/"
                  "login?redirect_uri=https%3A%2F%2Fa&ticket=ST-1",
                  "https://tpass.example.gov.cn:8443/#/"
                  "login?redirect_uri=https%3A%2F%2Fa&ticket=***"},
             Case{"https://x/path;jsessionid=ABC?page=2&access_token=T&Code=9",
                  "https://x/path;jsessionid=***?page=2&access_token=***&Code=***"},
             Case{"https://x/blue-invoice-makeout/invoice-result?fphm=26342000002239653841",
                  "https://x/blue-invoice-makeout/invoice-result?fphm=26342000002239653841"},
             Case{"about:blank", "about:blank"},
         }) {
        EXPECT_EQ(redact_address(c.address), c.expected);
    }
}

TEST(FailureRecord, BankAccountsShowOnlyTheirLastFourDigits) {
    struct Case {
        const char* line;
        const char* expected;
    };
    for (const auto& c : {
             Case{"✍️ 输入银行账号：6216600000000001",
                  "✍️ 输入银行账号：****0001"},
             Case{"✅ 成功填写销售方银行账号: 1302010109000012345",
                  "✅ 成功填写销售方银行账号: ****2345"},
             Case{"购方银行账号为 6222 0212 3456 7890", "购方银行账号为 ****7890"},
             Case{"账号：123456 与账号：987654321", "账号：****3456 与账号：****4321"},
             // Not an account: numbers under other labels, and the prompt's own words.
             Case{"数电发票号码：26342000002239653841", "数电发票号码：26342000002239653841"},
             Case{"纳税人识别号：91310000MA1MY0001A", "纳税人识别号：91310000MA1MY0001A"},
             Case{"未查询到您的银行账户账号信息", "未查询到您的银行账户账号信息"},
         }) {
        EXPECT_EQ(mask_bank_accounts(c.line), c.expected) << c.line;
    }
}

TEST(FailureRecord, FoldersAreNamedByTaskAndTimeAndStayInside) {
    const fs::path data = "/data";
    const auto time = core::TimePoint(std::chrono::milliseconds(1784084645123));
    EXPECT_EQ(core::failure_record_dir(data, "task-1_A", time),
              data / "diagnostics" / "task-1_A" / "20260715T030405.123Z");
    EXPECT_EQ(core::failure_record_dir(data, "../../etc", time).parent_path(),
              data / "diagnostics" / "______etc");
    EXPECT_EQ(core::failure_record_dir(data, "", time).parent_path().filename(), "unknown_task");
}

TEST(FailureRecord, OnlyTheNewestRecordsAreKept) {
    test::TempDir data;
    const auto root = core::diagnostics_root(data.path());
    // Three tasks, records at increasing times; the oldest belong to task a.
    for (int i = 0; i < 7; ++i) {
        const std::string task = i < 3 ? "a" : (i % 2 == 0 ? "b" : "c");
        const auto time = core::TimePoint(std::chrono::seconds(1784084645 + i));
        test::write_file(core::failure_record_dir(data.path(), task, time) / "page.txt", "x");
    }
    prune_failure_records(root, 4);
    EXPECT_FALSE(fs::exists(root / "a"));
    std::size_t kept = 0;
    for (const auto& task : fs::directory_iterator(root)) {
        kept += static_cast<std::size_t>(
            std::distance(fs::directory_iterator(task.path()), fs::directory_iterator()));
    }
    EXPECT_EQ(kept, 4U);
    prune_failure_records(root / "missing", 4);
}

}  // namespace
}  // namespace kestrova::taxsite
