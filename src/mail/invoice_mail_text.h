#pragma once

#include <string>
#include <vector>

#include "model/invoice_task.h"

namespace kestrova::mail {

// What the invoice mail's text is made of, taken from the task record.
struct InvoiceMailTask {
    std::vector<std::string> item_product_names;  // product_name of each item, in order
    std::string product_name;                     // used only when no item names a product
    std::string product_names;                    // the next fall-back
    std::string total_amount;
};

struct InvoiceMailText {
    std::string subject;
    std::string body;
};

// What the mail says of a stored task: its items' product names and its total.
InvoiceMailTask invoice_mail_task_of(const model::InvoiceTask& task);

// "发票请查收-{products}-发票金额({amount}元)" as subject and body alike. Neither the invoice
// subject's nor the buyer's name is part of the mail.
InvoiceMailText build_invoice_email_message(const InvoiceMailTask& task);
// The same for a stored task: its line names and total.
InvoiceMailText build_invoice_email_message(const model::InvoiceTask& task);

}  // namespace kestrova::mail
