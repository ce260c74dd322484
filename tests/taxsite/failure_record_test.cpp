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
