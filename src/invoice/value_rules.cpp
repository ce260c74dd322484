#include "invoice/value_rules.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/text.h"
#include "invoice/decimal.h"

namespace kestrova::invoice {
namespace {

struct DecimalRule {
    int decimals;
    std::string_view maximum;
};

std::string cat(std::string_view a, std::string_view b) {
    std::string text(a);
    text += b;
    return text;
}

// Places after the point once trailing zeros are gone (1.50 has one, 100 none).
std::int64_t decimal_places(const Decimal& value) {
    return std::max<std::int64_t>(0, -value.normalized().exponent());
}

std::string positive_decimal_error(std::string_view text, std::string_view label,
                                   const DecimalRule& rule) {
    const std::string trimmed = core::trim(text);
    if (trimmed.empty()) return cat("请输入", label);
    const std::optional<Decimal> value = decimal_or_none(trimmed);
    if (!value) return cat(label, "必须是数字");
    if (value->sign() <= 0) return cat(label, "必须大于 0");
    if (decimal_places(*value) > rule.decimals) {
        return cat(label, "最多保留 " + std::to_string(rule.decimals) + " 位小数");
    }
    if (*value > *Decimal::parse(rule.maximum)) return cat(label, cat("不能超过 ", rule.maximum));
    return "";
}

// Letters and digits, and any non-ASCII character: mail servers that speak SMTPUTF8 take
// Chinese mailbox and domain names.
bool is_address_letter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           static_cast<unsigned char>(c) >= 0x80;
}

// The characters RFC 5321 allows unquoted in a local part, besides letters and digits.
bool is_local_symbol(char c) {
    return std::string_view("!#$%&'*+/=?^_`{|}~-.").find(c) != std::string_view::npos;
}

bool valid_local_part(std::string_view local) {
    if (local.empty() || local.size() > 64 * 4) return false;
    if (local.front() == '.' || local.back() == '.') return false;
    if (local.find("..") != std::string_view::npos) return false;
    return std::all_of(local.begin(), local.end(),
                       [](char c) { return is_address_letter(c) || is_local_symbol(c); });
}

bool valid_domain(std::string_view domain) {
    if (domain.empty() || domain.size() > 253) return false;
    const std::vector<std::string> labels = core::split(domain, '.');
    if (labels.size() < 2) return false;
    for (const std::string& label : labels) {
        if (label.empty() || label.size() > 63) return false;
        if (label.front() == '-' || label.back() == '-') return false;
        if (!std::all_of(label.begin(), label.end(),
                         [](char c) { return is_address_letter(c) || c == '-'; })) {
            return false;
        }
    }
    const std::string& top = labels.back();
    return top.size() >= 2 &&
           std::none_of(top.begin(), top.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string line_amount_error(std::string_view text, std::string_view label) {
    return positive_decimal_error(text, label, {AMOUNT_DECIMALS, MAX_LINE_AMOUNT});
}

std::string invoice_amount_error(std::string_view text, std::string_view label) {
    return positive_decimal_error(text, label, {AMOUNT_DECIMALS, MAX_INVOICE_AMOUNT});
}

std::string unit_price_error(std::string_view text, std::string_view label) {
    return positive_decimal_error(text, label, {UNIT_PRICE_DECIMALS, MAX_UNIT_PRICE});
}

std::string quantity_error(std::string_view text, std::string_view label) {
    return positive_decimal_error(text, label, {QUANTITY_DECIMALS, MAX_QUANTITY});
}

std::string tax_id_error(std::string_view text, bool required, std::string_view label) {
    const std::string trimmed = core::trim(text);
    if (trimmed.empty()) return required ? cat("请输入", label) : "";
    const std::size_t size = trimmed.size();
    const bool allowed_length = size == 15 || size == 17 || size == 18 || size == 20;
    const bool allowed_characters = std::all_of(trimmed.begin(), trimmed.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
    });
    if (allowed_length && allowed_characters) return "";
    return cat(label, "应为 15、17、18 或 20 位数字或大写字母");
}

std::string email_error(std::string_view text, bool required, std::string_view label) {
    const std::string trimmed = core::trim(text);
    if (trimmed.empty()) return required ? cat("请输入", label) : "";
    const std::size_t at = trimmed.rfind('@');
    const bool valid = at != std::string::npos && trimmed.size() <= 254 &&
                       valid_local_part(std::string_view(trimmed).substr(0, at)) &&
                       valid_domain(std::string_view(trimmed).substr(at + 1));
    return valid ? "" : cat(label, "格式不正确，例如 name@example.com");
}

std::string smtp_port_error(std::string_view text, std::string_view label) {
    const std::string trimmed = core::trim(text);
    if (trimmed.empty()) return cat("请输入", label);
    const bool digits =
        trimmed.size() <= 5 &&
        std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= '0' && c <= '9'; });
    const int port = digits ? std::stoi(trimmed) : 0;
    return port >= 1 && port <= 65535 ? "" : cat(label, "应为 1 到 65535 之间的整数");
}

std::string name_error(std::string_view text, bool required, std::string_view label) {
    const std::string trimmed = core::trim(text);
    if (trimmed.empty()) return required ? cat("请输入", label) : "";
    if (core::utf8_length(trimmed) <= NAME_MAX_CHARS) return "";
    return cat(label, "最多 " + std::to_string(NAME_MAX_CHARS) + " 个字");
}

std::string lines_error(const std::vector<model::InvoiceLine>& lines) {
    Decimal total;
    std::size_t number = 0;
    for (const model::InvoiceLine& line : lines) {
        ++number;
        if (core::trim(line.product_name).empty()) continue;
        for (const std::string& problem :
             {name_error(line.product_name, true, "商品名称"), quantity_error(line.quantity),
              unit_price_error(line.unit_price), line_amount_error(line.amount)}) {
            if (!problem.empty()) return "第 " + std::to_string(number) + " 行商品：" + problem;
        }
        total = total + *decimal_or_none(line.amount);
    }
    if (total > *Decimal::parse(MAX_INVOICE_AMOUNT)) {
        return cat("商品合计金额不能超过 ", MAX_INVOICE_AMOUNT);
    }
    return "";
}

}  // namespace kestrova::invoice
