#include "taxsite/flow_outcome.h"

namespace kestrova::taxsite {

namespace {

std::string may_have_been_issued_message(const std::string& reason,
                                         const std::string& invoice_number) {
    std::string message = "发票开具已提交，可能已开具";
    if (!invoice_number.empty()) message += "（数电发票号码 " + invoice_number + "）";
    return message + "，请在税局核实：" + reason;
}

}  // namespace

InvoiceMayHaveBeenIssued::InvoiceMayHaveBeenIssued(std::string reason, std::string invoice_number,
                                                   bool login_expired)
    : std::runtime_error(may_have_been_issued_message(reason, invoice_number)),
      reason_(std::move(reason)),
      invoice_number_(std::move(invoice_number)),
      login_expired_(login_expired) {}

}  // namespace kestrova::taxsite
