#include "invoice/review_payload.h"

#include <array>
#include <optional>
#include <string>

#include "core/text.h"
#include "invoice/decimal.h"

namespace kestrova::invoice {
namespace {

// The payload's text members with the request field each one comes from.
struct TextKey {
    std::optional<std::string> ReviewPayload::*payload_field;
    std::string model::InvoiceRequest::*request_field;
    std::string model::Buyer::*buyer_field;  // set instead for the buyer's members
};

constexpr std::array<TextKey, 6> TEXT_KEYS = {{
    {&ReviewPayload::buyer_name, nullptr, &model::Buyer::name},
    {&ReviewPayload::buyer_tax_id, nullptr, &model::Buyer::tax_id},
    {&ReviewPayload::buyer_email, nullptr, &model::Buyer::email},
    {&ReviewPayload::buyer_phone, nullptr, &model::Buyer::phone},
    {&ReviewPayload::total_amount, &model::InvoiceRequest::total_amount, nullptr},
    {&ReviewPayload::note, &model::InvoiceRequest::note, nullptr},
}};

std::string& request_text(model::InvoiceRequest& request, const TextKey& key) {
    return key.buyer_field ? request.buyer.*key.buyer_field : request.*key.request_field;
}

const std::string& request_text(const model::InvoiceRequest& request, const TextKey& key) {
    return key.buyer_field ? request.buyer.*key.buyer_field : request.*key.request_field;
}

// The amount of one of the request's own lines whose amount is empty: the total for a request
// of one line, else quantity x unit price.
std::string filled_amount(const InvoiceLine& line, std::size_t index, std::size_t line_count,
                          const std::string& total) {
    if (line_count == 1 && !total.empty()) return total;
    const std::optional<Decimal> unit_price = decimal_or_none(line.unit_price);
    if (unit_price && *unit_price > Decimal()) {
        return recalculate_invoice_line(line.quantity, line.unit_price, "").amount;
    }
    const std::string name =
        line.product_name.empty() ? std::string() : "「" + line.product_name + "」";
    throw ReviewPayloadError("第" + std::to_string(index + 1) + "行商品" + name +
                             "没有金额，也无法按数量和单价算出金额，请打开订单补全金额后再审核。");
}

bool texts_match(std::string_view a, std::string_view b) { return core::trim(a) == core::trim(b); }

bool numbers_match(std::string_view a, std::string_view b) {
    const std::optional<Decimal> number_a = decimal_or_none(a);
    const std::optional<Decimal> number_b = decimal_or_none(b);
    if (number_a && number_b) return *number_a == *number_b;
    return texts_match(a, b);
}

}  // namespace

NormalizedLines normalize_review_edit_items(const std::vector<InvoiceLine>& items,
                                            std::string_view total_amount) {
    return normalize_task_edit_items(items, total_amount, true);
}

ReviewPayload build_review_payload(const model::InvoiceRequest& request,
                                   const ReviewOverrides& overrides) {
    ReviewPayload payload;
    for (const TextKey& key : TEXT_KEYS) {
        const std::optional<std::string>& given = overrides.*key.payload_field;
        payload.*key.payload_field = core::trim(given ? *given : request_text(request, key));
    }
    std::vector<InvoiceLine> lines;
    if (overrides.items) {
        NormalizedLines normalized =
            normalize_review_edit_items(*overrides.items, *payload.total_amount);
        lines = std::move(normalized.items);
        payload.total_amount = std::move(normalized.total_amount);
    } else {
        lines = request.items;
    }
    for (std::size_t index = 0; index < lines.size(); ++index) {
        InvoiceLine& line = lines[index];
        line = with_trimmed_texts(std::move(line));
        line.amount = core::trim(line.amount);
        if (line.amount.empty()) {
            line.amount = filled_amount(line, index, lines.size(), *payload.total_amount);
        }
        line.quantity = trimmed_or(line.quantity, "1");
        line.unit_price = trimmed_or(line.unit_price, "0");
    }
    payload.items = std::move(lines);
    return payload;
}

model::InvoiceRequest apply_review_payload_to_request(const model::InvoiceRequest& request,
                                                      const ReviewPayload& payload) {
    model::InvoiceRequest applied = request;
    for (const TextKey& key : TEXT_KEYS) {
        if (const std::optional<std::string>& value = payload.*key.payload_field)
            request_text(applied, key) = *value;
    }
    if (payload.items) applied.items = *payload.items;
    return applied;
}

bool request_matches_review_payload(const model::InvoiceRequest& saved_request,
                                    const ReviewPayload& payload) {
    for (const TextKey& key : TEXT_KEYS) {
        const std::optional<std::string>& value = payload.*key.payload_field;
        if (!value) continue;
        const std::string& saved = request_text(saved_request, key);
        const bool is_total = key.payload_field == &ReviewPayload::total_amount;
        if (!(is_total ? numbers_match(saved, *value) : texts_match(saved, *value))) return false;
    }
    if (!payload.items) return true;
    const std::vector<InvoiceLine>& saved_lines = saved_request.items;
    if (saved_lines.size() != payload.items->size()) return false;
    for (std::size_t i = 0; i < saved_lines.size(); ++i) {
        const InvoiceLine& saved = saved_lines[i];
        const InvoiceLine& sent = (*payload.items)[i];
        if (!numbers_match(saved.quantity, sent.quantity) ||
            !numbers_match(saved.unit_price, sent.unit_price) ||
            !numbers_match(saved.amount, sent.amount)) {
            return false;
        }
    }
    return true;
}

}  // namespace kestrova::invoice
