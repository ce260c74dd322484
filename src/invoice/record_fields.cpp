#include "invoice/record_fields.h"

#include <nlohmann/json.hpp>

namespace kestrova::invoice {

const nlohmann::json& object_member(const nlohmann::json& record, std::string_view key) {
    static const nlohmann::json empty = nlohmann::json::object();
    const nlohmann::json& member = member_or_null(record, key);
    return member.is_object() ? member : empty;
}

const nlohmann::json& member_or_null(const nlohmann::json& record, std::string_view key) {
    static const nlohmann::json null;
    if (!record.is_object()) return null;
    const auto found = record.find(key);
    return found == record.end() ? null : *found;
}

}  // namespace kestrova::invoice
