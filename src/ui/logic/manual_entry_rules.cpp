#include "ui/logic/manual_entry_rules.h"

#include <algorithm>

#include "core/text.h"
#include "invoice/decimal.h"
#include "invoice/decimal_display.h"
#include "invoice/invoice_line.h"
#include "invoice/line_arithmetic.h"
#include "model/record_reading.h"

namespace kestrova::ui {
namespace {

using model::reading::first_trimmed;
using nlohmann::json;

bool is_positive(std::string_view text) {
    const std::optional<invoice::Decimal> value = invoice::decimal_or_none(text);
    return value && value->sign() > 0;
}

// What a line is made from: a product, possibly overlaid with an AI entry's values.
struct LineSource {
    std::string id;
    std::string label;
    std::string search_keyword;
    std::string spec;
    std::string unit;
    std::string quantity;
    std::string unit_price;
};

LineSource source_of(const model::Product& product) {
    return {product.id,
            manual_entry_product_label(product),
            product.search_keyword,
            product.spec,
            product.unit,
            product.default_quantity,
            product.default_unit_price};
}

model::InvoiceLine line_from_source(const LineSource& source, std::string_view amount) {
    const std::string quantity =
        core::trim(source.quantity).empty() ? std::string("1") : core::trim(source.quantity);
    model::InvoiceLine line{.product_id = core::trim(source.id),
                            .product_name = source.label,
                            .search_keyword = core::trim(source.search_keyword),
                            .spec = core::trim(source.spec),
                            .unit = invoice::trimmed_or(source.unit, model::DEFAULT_UNIT)};
    if (is_positive(source.unit_price)) {
        const invoice::LineAmounts values =
            invoice::recalculate_invoice_line(quantity, source.unit_price, "");
        line.quantity = values.quantity;
        line.unit_price = values.unit_price;
        line.amount = values.amount;
    } else if (is_positive(amount)) {
        const invoice::LineAmounts values = invoice::recalculate_invoice_line(quantity, "", amount);
        line.quantity = values.quantity;
        line.unit_price = values.unit_price;
        line.amount = values.amount;
    } else {
        line.quantity = invoice::format_quantity_display(quantity);
    }
    return line;
}

// The entry's values that are not empty laid over the default product. The entry's own quantity,
// unit price and amount decide the line: the product's default quantity and price fill in only
// what the entry leaves out.
LineSource overlay_entry(LineSource source, const json& entry) {
    const auto overlay = [&](std::string& target, std::initializer_list<std::string_view> keys) {
        if (std::string value = first_trimmed(entry, keys); !value.empty()) target = value;
    };
    overlay(source.id, {"id", "public_id"});
    if (source.id.empty()) overlay(source.id, {"product_id"});
    overlay(source.label, {"name"});
    overlay(source.search_keyword, {"search_keyword"});
    overlay(source.spec, {"spec"});
    overlay(source.unit, {"unit"});
    overlay(source.quantity, {"quantity", "default_quantity"});
    const std::string own_price = first_trimmed(entry, {"unit_price", "default_unit_price"});
    if (!own_price.empty()) {
        source.unit_price = own_price;
    } else if (!first_trimmed(entry, {"amount", "total_amount"}).empty()) {
        source.unit_price.clear();
    }
    return source;
}

}  // namespace

std::string manual_entry_product_label(const model::Product& product) {
    return core::trim(product.name);
}

std::string manual_entry_default_product_for_subject(const std::string& subject_id,
                                                     const std::vector<model::QrCode>& qrcodes,
                                                     const std::vector<model::Product>& products) {
    const std::string subject = core::trim(subject_id);
    for (const model::QrCode& qrcode : qrcodes) {
        if (qrcode.invoice_subject_id == subject && !core::trim(qrcode.default_product_id).empty())
            return core::trim(qrcode.default_product_id);
    }
    return products.empty() ? std::string() : products.front().id;
}

model::InvoiceLine manual_entry_line_from_product(const model::Product& product,
                                                  std::string_view amount) {
    return line_from_source(source_of(product), amount);
}

NormalizedEntryItems normalize_manual_entry_items(const std::vector<model::InvoiceLine>& lines) {
    invoice::NormalizedLines normalized = invoice::normalize_task_edit_items(lines);
    NormalizedEntryItems result{
        std::move(normalized.items), std::move(normalized.total_amount), {}};
    if (result.items.empty()) {
        result.error = "请至少添加一条商品明细。";
        return result;
    }
    for (const model::InvoiceLine& line : result.items) {
        if (!is_positive(line.quantity)) {
            result.error = "商品明细数量必须大于 0。";
        } else if (!is_positive(line.unit_price)) {
            result.error = "商品明细单价必须大于 0。";
        } else if (!is_positive(line.amount)) {
            result.error = "商品明细金额必须大于 0。";
        }
        if (!result.error.empty()) return result;
    }
    if (!is_positive(result.total_amount)) result.error = "开票金额必须大于 0。";
    return result;
}

std::string manual_entry_total_text(const std::vector<model::InvoiceLine>& lines) {
    const std::string total = invoice::normalize_task_edit_items(lines).total_amount;
    return total.empty() ? std::string("0.00") : total;
}

json flatten_ai_result(const json& result) {
    json flattened = result.is_object() ? result : json::object();
    for (const char* key : {"result", "data", "parsed", "invoice"}) {
        const auto nested = flattened.find(key);
        if (nested == flattened.end() || !nested->is_object()) continue;
        const json inner = *nested;
        for (const auto& [name, value] : inner.items()) flattened[name] = value;
        break;
    }
    return flattened;
}

std::vector<model::InvoiceLine> manual_entry_items_from_ai_result(
    const json& result, const model::Product& default_product) {
    std::vector<model::InvoiceLine> lines;
    const std::string result_total = first_trimmed(result, {"total_amount"});
    if (const auto items = result.find("items"); items != result.end() && items->is_array()) {
        for (const json& entry : *items) {
            if (!entry.is_object()) continue;
            std::string amount = first_trimmed(entry, {"amount", "total_amount"});
            if (amount.empty()) amount = result_total;
            lines.push_back(
                line_from_source(overlay_entry(source_of(default_product), entry), amount));
        }
    }
    if (!lines.empty()) return lines;
    return {manual_entry_line_from_product(default_product,
                                           first_trimmed(result, {"total_amount", "amount"}))};
}

AiBuyerFields ai_buyer_fields(const json& flattened_result) {
    return {first_trimmed(flattened_result, {"buyer_name", "company_name", "name"}),
            first_trimmed(flattened_result, {"buyer_tax_id", "tax_id", "tax_no"}),
            first_trimmed(flattened_result, {"buyer_email", "email"}),
            first_trimmed(flattened_result, {"note", "remark"})};
}

std::string ai_quota_text(const std::optional<api::AiPolicy>& policy) {
    if (!policy) return "AI识别剩余次数：-- 次";
    const std::int64_t remaining =
        policy->remaining_quota ? *policy->remaining_quota
                                : std::max<std::int64_t>(0, policy->total_quota.value_or(0) -
                                                                policy->used_count.value_or(0));
    return "AI识别剩余次数：" + std::to_string(remaining) + " 次";
}

std::optional<std::string> buyer_search_query(std::string_view field_text) {
    std::string query = core::trim(field_text);
    if (core::utf8_length(query) < 2) return std::nullopt;
    return query;
}

bool buyer_answer_is_current(std::string_view answered_query, std::string_view latest_query,
                             std::string_view field_text) {
    return answered_query == latest_query && core::trim(field_text).rfind(answered_query, 0) == 0;
}

const api::BuyerSuggestion* chosen_buyer_suggestion(
    const std::vector<api::BuyerSuggestion>& suggestions, std::string_view field_text) {
    const std::string typed = core::trim(field_text);
    const auto found =
        std::find_if(suggestions.begin(), suggestions.end(),
                     [&](const api::BuyerSuggestion& s) { return core::trim(s.name) == typed; });
    return found == suggestions.end() ? nullptr : &*found;
}

std::string item_editor_amount(std::string_view quantity, std::string_view unit_price) {
    if (!is_positive(unit_price)) return "0";
    return invoice::recalculate_invoice_line(quantity, unit_price, "").amount;
}

model::InvoiceLine item_editor_line(const model::Product& product, std::string_view spec,
                                    std::string_view unit, std::string_view quantity,
                                    std::string_view unit_price, std::string_view amount) {
    const invoice::LineAmounts values =
        invoice::recalculate_invoice_line(quantity, unit_price, amount);
    return {.product_id = product.id,
            .product_name = manual_entry_product_label(product),
            .search_keyword = product.search_keyword,
            .spec = core::trim(spec),
            .unit = invoice::trimmed_or(unit, model::DEFAULT_UNIT),
            .quantity = values.quantity,
            .unit_price = values.unit_price,
            .amount = values.amount};
}

}  // namespace kestrova::ui
