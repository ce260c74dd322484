#include "taxsite/task_checks.h"

#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/text.h"
#include "invoice/decimal.h"
#include "invoice/line_arithmetic.h"

namespace kestrova::taxsite {

namespace {

std::string cents(const invoice::Decimal& value) {
    return value.quantize(invoice::MONEY_QUANT, invoice::MONEY_ROUNDING).to_plain_string();
}

}  // namespace

std::string validate_task_amount_consistency(const model::InvoiceTask& task) {
    const auto total = invoice::decimal_or_none(task.total_amount);
    if (!total || task.items.empty()) return {};
    invoice::Decimal sum;
    for (std::size_t index = 0; index < task.items.size(); ++index) {
        const auto amount = invoice::decimal_or_none(task.items[index].amount);
        if (!amount) return fmt::format("第 {} 条商品明细金额小计无效", index + 1);
        sum = sum + *amount;
    }
    if (cents(sum) == cents(*total)) return {};
    return fmt::format("商品明细金额合计 {} 与任务总金额 {} 不一致", cents(sum), cents(*total));
}

std::string check_run_bank_details(std::vector<model::InvoiceTask>& tasks,
                                   const SubjectByName& subject_by_name) {
    std::set<std::string> missing;
    for (model::InvoiceTask& task : tasks) {
        const std::string name = core::trim(task.invoice_subject_name);
        if (name.empty() || task.invoice_subject_bank_info_preset) continue;
        std::string bank_name = core::trim(task.invoice_subject_bank_name);
        std::string bank_account = core::trim(task.invoice_subject_bank_account);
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
    if (!subject) return;
    if (subject->bank_info_preset) {
        task.invoice_subject_bank_info_preset = true;
        return;
    }
    if (task.invoice_subject_bank_name.empty()) {
        task.invoice_subject_bank_name = core::trim(subject->bank_name);
    }
    if (task.invoice_subject_bank_account.empty()) {
        task.invoice_subject_bank_account = core::trim(subject->bank_account);
    }
}

}  // namespace kestrova::taxsite
