#include "mail/invoice_mail_text.h"

#include <fmt/format.h>

#include "core/text.h"
#include "invoice/decimal_display.h"

namespace kestrova::mail {
namespace {

std::string product_text(const InvoiceMailTask& task) {
    std::string joined;
    for (const std::string& name : task.item_product_names) {
        const std::string trimmed = core::trim(name);
        if (trimmed.empty()) continue;
        if (!joined.empty()) joined += "、";
        joined += trimmed;
    }
    if (!joined.empty()) return joined;
    for (const std::string* fallback : {&task.product_name, &task.product_names}) {
        std::string trimmed = core::trim(*fallback);
        if (!trimmed.empty()) return trimmed;
    }
    return "发票";
}

}  // namespace

InvoiceMailTask invoice_mail_task_of(const model::InvoiceTask& task) {
    InvoiceMailTask mail_task;
    for (const model::InvoiceLine& item : task.items)
        mail_task.item_product_names.push_back(item.product_name);
    mail_task.total_amount = task.total_amount;
    return mail_task;
}

InvoiceMailText build_invoice_email_message(const InvoiceMailTask& task) {
    const std::string display = invoice::format_decimal_display(task.total_amount);
    const std::string_view amount = display.empty() ? std::string_view("0") : display;
    const std::string text =
        fmt::format("发票请查收-{}-发票金额({}元)", product_text(task), amount);
    return {text, text};
}

InvoiceMailText build_invoice_email_message(const model::InvoiceTask& task) {
    return build_invoice_email_message(invoice_mail_task_of(task));
}

}  // namespace kestrova::mail
