#pragma once

#include <string_view>

#include <nlohmann/json_fwd.hpp>

// Reading the nested members of the service's request and task records.
namespace kestrova::invoice {

// The member when it is an object; an empty object when it is missing, not an object, or the
// record is no object.
const nlohmann::json& object_member(const nlohmann::json& record, std::string_view key);

// The member, or null when it is missing or the record is no object.
const nlohmann::json& member_or_null(const nlohmann::json& record, std::string_view key);

}  // namespace kestrova::invoice
