#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// The loose reading of the service's JSON records that every record of this library shares:
// members may be missing, null or of another type than documented, and never make a read fail.
namespace kestrova::model::reading {

// The member's text form as the service wrote it (numbers in their shortest form); empty when
// the member is missing or null, or the record is no object.
std::string raw_text(const nlohmann::json& record, std::string_view key);

// raw_text trimmed.
std::string trimmed_text(const nlohmann::json& record, std::string_view key);

// The first of the alternative members whose trimmed text is not empty, trimmed; empty when none.
std::string first_trimmed(const nlohmann::json& record,
                          std::initializer_list<std::string_view> keys);

// The member when it is an object; an empty object otherwise.
const nlohmann::json& object_member(const nlohmann::json& record, std::string_view key);

// Whether the member is present and not null.
bool has_value(const nlohmann::json& record, std::string_view key);

// The member as a whole number (a number or a numeric text); nothing when it is missing or not one.
std::optional<std::int64_t> optional_integer(const nlohmann::json& record, std::string_view key);

// The member as a list of records: its object elements in order, read with from_json; nothing
// when it is missing or no list.
template <typename Record>
std::vector<Record> records_of(const nlohmann::json& record, std::string_view key) {
    std::vector<Record> records;
    if (!record.is_object()) return records;
    const auto found = record.find(key);
    if (found == record.end() || !found->is_array()) return records;
    for (const nlohmann::json& element : *found) {
        if (element.is_object()) records.push_back(element.get<Record>());
    }
    return records;
}

// The member as one record; a missing or non-object member reads as an empty object does.
template <typename Record>
Record record_of(const nlohmann::json& record, std::string_view key) {
    return object_member(record, key).get<Record>();
}

}  // namespace kestrova::model::reading
