#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/invoice_line.h"

// One rule per kind of value the merchant types, shared by every editor. Each check answers the
// Chinese message of the rule the text breaks, or an empty string when the value may be saved.
// Nothing is replaced or rounded: a value that would need it is refused.
namespace kestrova::invoice {

// The tax site's limits. Amounts carry cents; unit prices carry as many places as the client
// keeps (the site shows more, so nothing typed is lost); quantities as many as the site takes.
inline constexpr int AMOUNT_DECIMALS = 2;
inline constexpr int UNIT_PRICE_DECIMALS = 6;
inline constexpr int QUANTITY_DECIMALS = 13;
inline constexpr std::string_view MAX_LINE_AMOUNT = "99999999.99";
inline constexpr std::string_view MAX_INVOICE_AMOUNT = "99999999.99";
inline constexpr std::string_view MAX_UNIT_PRICE = "99999999.99";
inline constexpr std::string_view MAX_QUANTITY = "99999999";
// Names of buyers, invoice subjects and products, in characters.
inline constexpr std::size_t NAME_MAX_CHARS = 100;

// A line's amount (label "金额" unless given).
std::string line_amount_error(std::string_view text, std::string_view label = "金额");
// The invoice's total ("开票金额").
std::string invoice_amount_error(std::string_view text, std::string_view label = "开票金额");
std::string unit_price_error(std::string_view text, std::string_view label = "单价");
std::string quantity_error(std::string_view text, std::string_view label = "数量");

// 15, 17, 18 or 20 digits and capital letters. Empty is allowed when the buyer has none.
std::string tax_id_error(std::string_view text, bool required = false,
                         std::string_view label = "纳税人识别号");
// An address a mail server takes: local part, "@", a domain of at least two labels.
std::string email_error(std::string_view text, bool required = false,
                        std::string_view label = "邮箱");
std::string smtp_port_error(std::string_view text, std::string_view label = "SMTP端口");
// At most NAME_MAX_CHARS characters.
std::string name_error(std::string_view text, bool required, std::string_view label);

// The first rule the named lines break (lines without a product name do not count), as
// "第 {n} 行商品：{message}", or their sum beyond MAX_INVOICE_AMOUNT; empty when all hold.
std::string lines_error(const std::vector<model::InvoiceLine>& lines);

}  // namespace kestrova::invoice
