// The bank details a run checks before it starts and completes in each task.
#include "issuing/bank_checks.h"

#include <gtest/gtest.h>

#include <map>

namespace kestrova::issuing {
namespace {

// Fields not set here keep their defaults, so two calls with the same arguments give equal tasks;
// the last test relies on that.
model::InvoiceTask subject_task(const std::string& subject, const std::string& bank_name,
                                const std::string& bank_account, bool preset = false) {
    model::InvoiceTask task;
    task.invoice_subject_name = subject;
    task.invoice_subject_bank_name = bank_name;
    task.invoice_subject_bank_account = bank_account;
    task.invoice_subject_bank_info_preset = preset;
    return task;
}

// The subject cache by name.
SubjectByName cache_of(std::map<std::string, model::InvoiceSubject> subjects) {
    // The lambda owns the map, so the look-up works after cache_of has returned. It matches names
    // exactly: " 丙公司 " is found only if the calling code trims the name first.
    return [subjects = std::move(subjects)](const std::string& name) {
        const auto found = subjects.find(name);
        // The explicit optional gives both branches of the conditional a common type; a bare
        // subject and nullopt have none.
        return found == subjects.end() ? std::nullopt
                                       : std::optional<model::InvoiceSubject>(found->second);
    };
}

TEST(BankCheck, NamesEverySubjectStillMissingBankDetailsSortedOnce) {
    std::vector<model::InvoiceTask> tasks = {
        subject_task("乙公司", "", ""),
        subject_task("甲公司", "银行", ""),
        subject_task("乙公司", "", "6222"),
        subject_task(" 丙公司 ", "", ""),      // the cache has its details
        subject_task("丁公司", "", "", true),  // preset in the task
        subject_task("", "", ""),              // no subject: not examined
    };
    const auto cache = cache_of(
        {{"丙公司", {.name = "丙公司", .bank_name = " 建设银行 ", .bank_account = "6217"}}});
    // 乙公司 has two incomplete tasks but is named once, and 甲公司 is named because a bank name without
    // an account is still incomplete.
    EXPECT_EQ(check_run_bank_details(tasks, cache),
              "以下开票主体的银行信息不完整，无法自动开票：\n\n乙公司、甲公司\n\n"
              "请先在【设置】→【开票主体银行信息】中获取并保存完整的开户银行和银行账号。");
    // The check fills nothing in: each task is completed before its own turn.
    EXPECT_EQ(tasks[3].invoice_subject_bank_name, "");
}

TEST(BankCheck, ASubjectPresetInTheCachePassesAndMarksItsTasks) {
    std::vector<model::InvoiceTask> tasks = {subject_task("甲公司", "", "")};
    const auto cache = cache_of({{"甲公司", {.name = "甲公司", .bank_info_preset = true}}});
    EXPECT_EQ(check_run_bank_details(tasks, cache), "");
    // The check does write to the tasks here: it copies the preset flag from the cache, though it
    // fills in no bank text.
    EXPECT_TRUE(tasks[0].invoice_subject_bank_info_preset);
}

TEST(BankFill, TakesWhatTheTaskLacksFromTheCache) {
    const auto cache = cache_of(
        {{"甲公司", {.name = "甲公司", .bank_name = " 工商银行 ", .bank_account = " 1302 "}},
         {"乙公司", {.name = "乙公司", .bank_info_preset = true}}});
    // Only the gap is filled: the task keeps its own bank name, and the missing account comes from
    // the cache trimmed, " 1302 " becoming "1302".
    model::InvoiceTask partial = subject_task(" 甲公司 ", "自有银行", "");
    fill_task_bank_fields(partial, cache);
    EXPECT_EQ(partial.invoice_subject_bank_name, "自有银行");
    EXPECT_EQ(partial.invoice_subject_bank_account, "1302");

    model::InvoiceTask preset = subject_task("乙公司", "", "");
    fill_task_bank_fields(preset, cache);
    EXPECT_TRUE(preset.invoice_subject_bank_info_preset);
    // A preset subject hands over its flag alone, so an empty bank name is the expected result.
    EXPECT_EQ(preset.invoice_subject_bank_name, "");

    model::InvoiceTask unknown = subject_task("丙公司", "", "");
    fill_task_bank_fields(unknown, cache);
    // Comparing the whole task shows that a subject missing from the cache leaves every compared
    // field as it was.
    EXPECT_EQ(unknown, subject_task("丙公司", "", ""));
}

}  // namespace
}  // namespace kestrova::issuing
