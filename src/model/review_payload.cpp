#include "model/review_payload.h"

#include <array>

#include "core/json_fields.h"

namespace kestrova::model {
namespace {

struct TextMember {
    const char* key;
    std::optional<std::string> ReviewPayload::*field;
};

constexpr std::array<TextMember, 6> REVIEW_TEXTS = {{
    {"buyer_name", &ReviewPayload::buyer_name},
    {"buyer_tax_id", &ReviewPayload::buyer_tax_id},
    {"buyer_email", &ReviewPayload::buyer_email},
    {"buyer_phone", &ReviewPayload::buyer_phone},
    {"total_amount", &ReviewPayload::total_amount},
    {"note", &ReviewPayload::note},
}};

constexpr std::array<TextMember, 2> ADDRESS_TEXTS = {{
    {"request_id", &ReviewPayload::request_id},
    {"local_operation_id", &ReviewPayload::local_operation_id},
}};

template <typename Json>
Json payload_json(const ReviewPayload& payload) {
    Json json = Json::object();
    for (const TextMember& member : REVIEW_TEXTS) {
        if (const auto& value = payload.*member.field) json[member.key] = *value;
    }
    if (payload.items) json["items"] = *payload.items;
    for (const TextMember& member : ADDRESS_TEXTS) {
        if (const auto& value = payload.*member.field) json[member.key] = *value;
    }
    return json;
}

}  // namespace

void to_json(nlohmann::json& json, const ReviewPayload& payload) {
    json = payload_json<nlohmann::json>(payload);
}

void to_json(nlohmann::ordered_json& json, const ReviewPayload& payload) {
    json = payload_json<nlohmann::ordered_json>(payload);
}

void from_json(const nlohmann::json& json, ReviewPayload& payload) {
    payload = ReviewPayload{};
    if (!json.is_object()) return;
    const auto read = [&json](const TextMember& member, ReviewPayload& target) {
        const auto found = json.find(member.key);
        if (found != json.end()) target.*member.field = core::json_text(*found);
    };
    for (const TextMember& member : REVIEW_TEXTS) read(member, payload);
    for (const TextMember& member : ADDRESS_TEXTS) read(member, payload);
    const auto items = json.find("items");
    if (items != json.end() && items->is_array()) payload.items = invoice_lines_from_json(*items);
}

}  // namespace kestrova::model
