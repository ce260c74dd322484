#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/invoice_task.h"

// The two small records the tax-site steps read instead of the task itself.
namespace kestrova::taxsite {

// The form data of one invoice: buyer, the one goods line and the seller's bank fields.
struct RpaData {
    std::string renwu_id;
    std::string client_name;
    std::string tax_id;
    std::string email;
    std::string project_name;
    std::string guige_xinghao;
    std::string danwei;
    std::string shuliang;
    std::string danjia;
    std::string jine;
    std::string merchant_name;
    std::string merchant_bank_name;
    std::string merchant_bank_account;
    bool merchant_bank_info_preset = false;
    std::string note;
};

struct MerchantProduct {
    std::string shangpin_jiancheng;
    std::string shousuo_guanjianci;  // the exact text of the site's catalogue option to pick
    std::string guige_xinghao;
    std::string danwei;
};

// The invoice subject and its product.
struct MerchantConfig {
    std::string shanghu_ming;
    std::vector<MerchantProduct> shangpin_list;
};

// The reason a task with more than one goods line is refused before the site is touched: the
// form takes one line, and entering only the first would issue it as the whole invoice.
inline constexpr const char* MULTI_LINE_TASK_REASON =
    "该任务包含多条商品明细，暂不支持自动开具，请在税局手工开具";

RpaData task_to_rpa_data(const model::InvoiceTask& task);
MerchantConfig task_to_merchant_config(const model::InvoiceTask& task);

// The trimmed text; "1" when empty; unchanged when not a decimal number; otherwise the number
// without redundant zeros in plain notation ("1.0000" -> "1", "0.1250" -> "0.125").
std::string format_rpa_quantity(std::string_view value);

// The last run of 10 or more digits in the file's name without its extension, else empty.
std::string invoice_number_from_path(const std::string& pdf_path);

}  // namespace kestrova::taxsite
