#pragma once

#include <string>

#include "model/invoice_task.h"

namespace kestrova::taxsite {

// A one-line task of the seller for the buyer: 160 kg of vegetables for 51.85, the catalogue text
// of the sandbox's first taxpayer, and bank details for the seller.
inline model::InvoiceTask vegetable_task(const std::string& seller, const std::string& buyer,
                                         const std::string& buyer_tax_id) {
    model::InvoiceTask task;
    task.task_id = "task-1";
    task.buyer_name = buyer;
    task.buyer_tax_id = buyer_tax_id;
    task.total_amount = "51.85";
    task.invoice_subject_name = seller;
    task.invoice_subject_bank_name = "中国银行芜湖分行";
    task.invoice_subject_bank_account = "6216600000000001";
    task.items = {model::InvoiceLine{.product_name = "蔬菜",
                                     .search_keyword = "*蔬菜*蔬菜",
                                     .spec = "500g",
                                     .unit = "千克",
                                     .quantity = "160",
                                     .unit_price = "0.32",
                                     .amount = "51.85"}};
    return task;
}

// The vegetables above, then apples and rice of the sandbox's first taxpayer: three lines, 240.65.
inline model::InvoiceTask vegetables_apples_and_rice(const std::string& seller,
                                                     const std::string& buyer,
                                                     const std::string& buyer_tax_id) {
    auto task = vegetable_task(seller, buyer, buyer_tax_id);
    task.items.push_back({.product_name = "苹果",
                          .search_keyword = "*水果*苹果",
                          .spec = "5kg",
                          .unit = "箱",
                          .quantity = "2",
                          .unit_price = "50",
                          .amount = "100.00"});
    task.items.push_back({.product_name = "大米",
                          .search_keyword = "*谷物*大米",
                          .spec = "",
                          .unit = "袋",
                          .quantity = "3",
                          .unit_price = "29.6",
                          .amount = "88.80"});
    task.total_amount = "240.65";
    return task;
}

}  // namespace kestrova::taxsite
