#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/invoice_task.h"

// The two small records the tax-site steps read instead of the task itself.
namespace kestrova::taxsite {

// One goods line of the invoice form, in the order of the task's items.
struct RpaLine {
    std::string project_name;        // typed into the row's project field to search the catalogue
    std::string shousuo_guanjianci;  // the exact text of the site's catalogue option to pick
    std::string guige_xinghao;
    std::string danwei;
    std::string shuliang;
    std::string danjia;  // never typed: the site derives the unit price from quantity and amount
    std::string jine;    // tax-inclusive

    bool operator==(const RpaLine&) const = default;
};

// The form data of one invoice: the buyer, every goods line, the seller's bank fields and the
// remark.
struct RpaData {
    std::string renwu_id;
    std::string client_name;
    std::string tax_id;
    std::string email;
    std::vector<RpaLine> shangpin_list;  // at least one line
    std::string merchant_name;
    std::string merchant_bank_name;
    std::string merchant_bank_account;
    bool merchant_bank_info_preset = false;
    std::string note;  // the remark (备注)
};

// The invoice subject whose form the invoice is issued on.
struct MerchantConfig {
    std::string shanghu_ming;
};

// One line per task item; a task without items gives one line of the whole total, without a
// project name (which the form refuses to search for).
RpaData task_to_rpa_data(const model::InvoiceTask& task);
MerchantConfig task_to_merchant_config(const model::InvoiceTask& task);

// The trimmed text; "1" when empty; unchanged when not a decimal number; otherwise the number
// without redundant zeros in plain notation ("1.0000" -> "1", "0.1250" -> "0.125").
std::string format_rpa_quantity(std::string_view value);

// The last run of 10 or more digits in the file's name without its extension, else empty.
std::string invoice_number_from_path(const std::string& pdf_path);

}  // namespace kestrova::taxsite
