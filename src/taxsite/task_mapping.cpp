#include "taxsite/task_mapping.h"

#include "core/paths.h"
#include "core/text.h"
#include "invoice/decimal.h"

namespace kestrova::taxsite {

namespace {

std::string or_else(const std::string& value, const std::string& fallback) {
    return value.empty() ? fallback : value;
}

RpaLine line_of(const model::InvoiceLine& item, const std::string& total_amount) {
    return {
        .project_name = item.product_name,
        .shousuo_guanjianci = or_else(item.search_keyword, item.product_name),
        .guige_xinghao = item.spec,
        .danwei = or_else(item.unit, model::DEFAULT_UNIT),
        .shuliang = format_rpa_quantity(item.quantity),
        .danjia = or_else(item.unit_price, total_amount),
        .jine = or_else(item.amount, total_amount),
    };
}

}  // namespace

std::string format_rpa_quantity(std::string_view value) {
    const std::string text = core::trim(value);
    if (text.empty()) return "1";
    const auto number = invoice::Decimal::parse(text);
    return number ? number->to_display_string() : text;
}

RpaData task_to_rpa_data(const model::InvoiceTask& task) {
    RpaData data{
        .renwu_id = task.task_id,
        .client_name = task.buyer_name,
        .tax_id = task.buyer_tax_id,
        .email = task.buyer_email,
        .shangpin_list = {},
        .merchant_name = task.invoice_subject_name,
        .merchant_bank_name = task.invoice_subject_bank_name,
        .merchant_bank_account = task.invoice_subject_bank_account,
        .merchant_bank_info_preset = task.invoice_subject_bank_info_preset,
        .note = task.note,
    };
    // A single line may leave its amounts to the task's total; several lines each have their own.
    const std::string fallback = task.items.size() == 1 ? task.total_amount : "";
    for (const auto& item : task.items) data.shangpin_list.push_back(line_of(item, fallback));
    if (data.shangpin_list.empty()) {
        data.shangpin_list.push_back(line_of(model::InvoiceLine{.unit = ""}, task.total_amount));
    }
    return data;
}

MerchantConfig task_to_merchant_config(const model::InvoiceTask& task) {
    return {.shanghu_ming = task.invoice_subject_name};
}

std::string invoice_number_from_path(const std::string& pdf_path) {
    const std::string stem = core::path_to_utf8(core::path_from_utf8(pdf_path).stem());
    std::string last;
    std::string run;
    for (const char c : stem + " ") {
        if (c >= '0' && c <= '9') {
            run += c;
            continue;
        }
        if (run.size() >= 10) last = run;
        run.clear();
    }
    return last;
}

}  // namespace kestrova::taxsite
