#include "invoice/review_payload.h"

#include <array>

#include <nlohmann/json.hpp>

#include "core/json_fields.h"
#include "core/text.h"
#include "invoice/decimal.h"
#include "invoice/record_fields.h"

namespace kestrova::invoice {
namespace {

// The payload's text keys with the request field each one comes from ("buyer." fields live in the
// request's buyer record).
struct TextKey {
    const char* payload_key;
    std::optional<std::string> ReviewFields::*field;
    const char* request_key;
    bool in_buyer;
};

constexpr std::array<TextKey, 6> TEXT_KEYS = {{
    {"buyer_name", &ReviewFields::buyer_name, "name", true},
    {"buyer_tax_id", &ReviewFields::buyer_tax_id, "tax_id", true},
    {"buyer_email", &ReviewFields::buyer_email, "email", true},
    {"buyer_phone", &ReviewFields::buyer_phone, "phone", true},
    {"total_amount", &ReviewFields::total_amount, "total_amount", false},
    {"note", &ReviewFields::note, "note", false},
}};

// The request's field for a payload key, trimmed; absent gives "".
std::string request_text(const nlohmann::json& request, const TextKey& key) {
    return core::text_field(key.in_buyer ? object_member(request, "buyer") : request,
                            key.request_key);
}

bool texts_match(std::string_view a, std::string_view b) { return core::trim(a) == core::trim(b); }

bool numbers_match(std::string_view a, std::string_view b) {
    const std::optional<Decimal> number_a = decimal_or_none(a);
    const std::optional<Decimal> number_b = decimal_or_none(b);
    if (number_a && number_b) return *number_a == *number_b;
    return texts_match(a, b);
}

}  // namespace

void to_json(nlohmann::json& json, const ReviewPayload& payload) {
    json = nlohmann::json::object();
    for (const TextKey& key : TEXT_KEYS) {
        if (const auto& value = payload.*key.field) json[key.payload_key] = *value;
    }
    if (payload.items) json["items"] = *payload.items;
    if (payload.request_id) json["request_id"] = *payload.request_id;
    if (payload.local_operation_id) json["local_operation_id"] = *payload.local_operation_id;
}

void from_json(const nlohmann::json& json, ReviewPayload& payload) {
    payload = ReviewPayload{};
    if (!json.is_object()) return;
    const auto text = [&](const char* key) -> std::optional<std::string> {
        const auto found = json.find(key);
        if (found == json.end()) return std::nullopt;
        return core::json_text(*found);
    };
    for (const TextKey& key : TEXT_KEYS) payload.*key.field = text(key.payload_key);
    const auto items = json.find("items");
    if (items != json.end() && items->is_array()) payload.items = invoice_lines_from_json(*items);
    payload.request_id = text("request_id");
    payload.local_operation_id = text("local_operation_id");
}

NormalizedLines normalize_review_edit_items(const std::vector<InvoiceLine>& items,
                                            std::string_view total_amount) {
    return normalize_task_edit_items(items, total_amount, true);
}

ReviewPayload build_review_payload(const nlohmann::json& request,
                                   const ReviewOverrides& overrides) {
    ReviewPayload payload;
    for (const TextKey& key : TEXT_KEYS) {
        const std::optional<std::string>& given = overrides.*key.field;
        payload.*key.field = given ? core::trim(*given) : request_text(request, key);
    }
    std::vector<InvoiceLine> lines;
    if (overrides.items) {
        NormalizedLines normalized =
            normalize_review_edit_items(*overrides.items, *payload.total_amount);
        lines = std::move(normalized.items);
        payload.total_amount = std::move(normalized.total_amount);
    } else {
        lines = invoice_lines_from_json(member_or_null(request, "items"));
    }
    for (InvoiceLine& line : lines) {
        line = with_trimmed_texts(std::move(line));
        line.quantity = trimmed_or(line.quantity, "1");
        line.unit_price = trimmed_or(line.unit_price, "0");
        line.amount = trimmed_or(line.amount, *payload.total_amount);
    }
    payload.items = std::move(lines);
    return payload;
}

nlohmann::json apply_review_payload_to_request(const nlohmann::json& request,
                                               const ReviewPayload& payload) {
    nlohmann::json applied = request.is_object() ? request : nlohmann::json::object();
    if (!applied.contains("buyer") || !applied["buyer"].is_object()) {
        applied["buyer"] = nlohmann::json::object();
    }
    for (const TextKey& key : TEXT_KEYS) {
        const std::optional<std::string>& value = payload.*key.field;
        if (!value) continue;
        nlohmann::json& target = key.in_buyer ? applied["buyer"] : applied;
        target[key.request_key] = *value;
    }
    if (payload.items) applied["items"] = *payload.items;
    return applied;
}

bool request_matches_review_payload(const nlohmann::json& saved_request,
                                    const ReviewPayload& payload) {
    for (const TextKey& key : TEXT_KEYS) {
        const std::optional<std::string>& value = payload.*key.field;
        if (!value) continue;
        const std::string saved = request_text(saved_request, key);
        const bool is_total = key.field == &ReviewFields::total_amount;
        if (!(is_total ? numbers_match(saved, *value) : texts_match(saved, *value))) return false;
    }
    if (!payload.items) return true;
    const std::vector<InvoiceLine> saved_lines =
        invoice_lines_from_json(member_or_null(saved_request, "items"));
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
