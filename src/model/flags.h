#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

// The one reading of a yes/no member that every record of the service uses.
namespace kestrova::model {

// A boolean as it is; a number when it is not zero; a text when, trimmed and lower-cased, it is
// "是", "1", "on", "yes" or "true" (so "false", "0", "否" and "" are false); null, lists and
// objects are false.
bool truthy(const nlohmann::json& value);

// The member read with truthy. An absent member takes when_absent (the record's documented
// default); a null member takes when_null, false unless a record says otherwise.
bool flag_member(const nlohmann::json& record, std::string_view key, bool when_absent,
                 bool when_null = false);

}  // namespace kestrova::model
