#include "taxsite/task_checks.h"

#include <fmt/format.h>

#include "core/text.h"
#include "invoice/decimal.h"
#include "invoice/line_arithmetic.h"
#include "invoice/value_rules.h"

namespace kestrova::taxsite {

namespace {

std::string cents(const invoice::Decimal& value) {
    return value.quantize(invoice::MONEY_QUANT, invoice::MONEY_ROUNDING).to_plain_string();
}

std::string malformed_item(std::size_t number) {
    return fmt::format("第 {} 条商品明细格式无效", number);
}

std::int64_t places_of(const invoice::Decimal& value) {
    return value.exponent() < 0 ? -value.exponent() : 0;
}

// What the site refuses in one item, numbered from 1; empty when it takes it.
std::string item_refusal(const model::InvoiceLine& item, std::size_t number) {
    const std::string amount_text = core::trim(item.amount);
    const auto amount = invoice::decimal_or_none(amount_text);
    if (!amount) {
        return fmt::format("第 {} 条商品明细金额小计无效：当前 {}，预期 大于 0 的金额", number,
                           amount_text.empty() ? "<空>" : amount_text);
    }
    if (amount->sign() <= 0) {
        return fmt::format("第 {} 条商品明细金额 {} 必须大于 0", number, amount_text);
    }
    if (places_of(amount->normalized()) > 2) {
        return fmt::format("第 {} 条商品明细金额 {} 超过两位小数，税局只接受精确到分的金额", number,
                           amount_text);
    }
    const std::string quantity_text = core::trim(item.quantity);
    const auto quantity = invoice::decimal_or_none(quantity_text.empty() ? "1" : quantity_text);
    if (!quantity || quantity->sign() <= 0) {
        return fmt::format("第 {} 条商品明细数量 {} 无效，税局只接受大于 0 的数量", number,
                           quantity_text);
    }
    if (core::trim(item.product_name).empty() && core::trim(item.search_keyword).empty()) {
        return fmt::format("第 {} 条商品明细缺少商品名称，无法在税局选择商品编码", number);
    }
    // The site derives the unit price from amount and quantity to its places; the invoice's
    // amount is that price times the quantity to the cent.
    const auto price = invoice::Decimal::divide(*amount, *quantity)
                           ->quantize(-SITE_UNIT_PRICE_PLACES, invoice::Rounding::half_up);
    const auto reached = price * *quantity;
    if (price.is_zero() ||
        reached.quantize(invoice::MONEY_QUANT, invoice::Rounding::half_up) != *amount) {
        return fmt::format("第 {} 条商品明细数量 {} 与金额 {} 无法得到税局可开具的单价", number,
                           quantity_text, amount_text);
    }
    // Beyond what one line of the site takes: never typed into the form.
    if (*amount > *invoice::Decimal::parse(invoice::MAX_LINE_AMOUNT)) {
        return fmt::format("第 {} 条商品明细金额 {} 超过税局单行上限 {}", number, amount_text,
                           invoice::MAX_LINE_AMOUNT);
    }
    if (*quantity > *invoice::Decimal::parse(invoice::MAX_QUANTITY)) {
        return fmt::format("第 {} 条商品明细数量 {} 超过税局上限 {}", number, quantity_text,
                           invoice::MAX_QUANTITY);
    }
    return {};
}

}  // namespace

std::string task_refusal_reason(const model::InvoiceTask& task) {
    // Whatever the total says: a line that cannot be read cannot be issued.
    for (std::size_t index = 0; index < task.items.size(); ++index) {
        if (task.items[index].malformed) return malformed_item(index + 1);
    }
    if (auto inconsistent = validate_task_amount_consistency(task); !inconsistent.empty()) {
        return inconsistent;
    }
    if (task.items.empty()) return "任务没有商品明细，无法在税局开具";
    invoice::Decimal sum;
    for (std::size_t index = 0; index < task.items.size(); ++index) {
        if (auto refused = item_refusal(task.items[index], index + 1); !refused.empty()) {
            return refused;
        }
        sum = sum + *invoice::decimal_or_none(core::trim(task.items[index].amount));
    }
    if (sum > *invoice::Decimal::parse(invoice::MAX_INVOICE_AMOUNT)) {
        return fmt::format("商品明细金额合计 {} 超过单张发票上限 {}", cents(sum),
                           invoice::MAX_INVOICE_AMOUNT);
    }
    return {};
}

std::string validate_task_amount_consistency(const model::InvoiceTask& task) {
    const auto total = invoice::decimal_or_none(task.total_amount);
    if (!total || task.items.empty()) return {};
    invoice::Decimal sum;
    for (std::size_t index = 0; index < task.items.size(); ++index) {
        if (task.items[index].malformed) return malformed_item(index + 1);
        const auto amount = invoice::decimal_or_none(task.items[index].amount);
        if (!amount) return fmt::format("第 {} 条商品明细金额小计无效", index + 1);
        sum = sum + *amount;
    }
    if (cents(sum) == cents(*total)) return {};
    return fmt::format("商品明细金额合计 {} 与任务总金额 {} 不一致", cents(sum), cents(*total));
}

}  // namespace kestrova::taxsite
