/*
 * Makes sure tasks carry bank details, taking what they lack from the cached invoice subjects. The
 * runner calls the check once on the whole list, where a single incomplete subject refuses the
 * run, and then the fill for each task just before processing it. A preset flag that the check
 * sets on a task lets the later fill return at once.
 */
#include "issuing/bank_checks.h"

#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/text.h"

namespace kestrova::issuing {

std::string check_run_bank_details(std::vector<model::InvoiceTask>& tasks,
                                   const SubjectByName& subject_by_name) {
    // A set, so a subject with several tasks is named once in the message, and the names come out
    // sorted.
    std::set<std::string> missing;
    for (model::InvoiceTask& task : tasks) {
        const std::string name = core::trim(task.invoice_subject_name);
        if (name.empty() || task.invoice_subject_bank_info_preset) continue;
        std::string bank_name = core::trim(task.invoice_subject_bank_name);
        std::string bank_account = core::trim(task.invoice_subject_bank_account);
        // The cache is asked only when something is missing. A task with a bank name but no
        // account passes if the cached subject has the account.
        if (bank_name.empty() || bank_account.empty()) {
            if (const auto subject = subject_by_name(name)) {
                if (subject->bank_info_preset) {
                    task.invoice_subject_bank_info_preset = true;
                    continue;
                }
                // Only for this check: the task itself is completed before its own turn.
                if (bank_name.empty()) bank_name = core::trim(subject->bank_name);
                if (bank_account.empty()) bank_account = core::trim(subject->bank_account);
            }
        }
        if (bank_name.empty() || bank_account.empty()) missing.insert(name);
    }
    if (missing.empty()) return {};
    return "以下开票主体的银行信息不完整，无法自动开票：\n\n" +
           fmt::format("{}", fmt::join(missing, "、")) +
           "\n\n请先在【设置】→【开票主体银行信息】中获取并保存完整的开户银行和银行账号。";
}

void fill_task_bank_fields(model::InvoiceTask& task, const SubjectByName& subject_by_name) {
    if (task.invoice_subject_bank_info_preset) return;
    if (!task.invoice_subject_bank_name.empty() && !task.invoice_subject_bank_account.empty()) {
        return;
    }
    const auto subject = subject_by_name(core::trim(task.invoice_subject_name));
    // A subject that is not in the cache leaves the task as it is.
    if (!subject) return;
    if (subject->bank_info_preset) {
        task.invoice_subject_bank_info_preset = true;
        return;
    }
    // Each field is filled on its own, so a value the task already has wins over the cached one.
    if (task.invoice_subject_bank_name.empty()) {
        task.invoice_subject_bank_name = core::trim(subject->bank_name);
    }
    if (task.invoice_subject_bank_account.empty()) {
        task.invoice_subject_bank_account = core::trim(subject->bank_account);
    }
}

}  // namespace kestrova::issuing
