#pragma once

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// Picking an operation's result out of a reply object (internal to the api module).
namespace kestrova::api::detail {

// The member as a record; an absent or non-object member reads as an empty record.
template <typename Record>
Record object_member(const nlohmann::json& reply, std::string_view key) {
    const auto found = reply.find(key);
    if (found == reply.end() || !found->is_object()) return nlohmann::json::object().get<Record>();
    return found->get<Record>();
}

// The member as a list of records; absent or not a list reads as empty, non-object elements are
// skipped.
template <typename Record>
std::vector<Record> list_member(const nlohmann::json& reply, std::string_view key) {
    std::vector<Record> result;
    const auto found = reply.find(key);
    if (found == reply.end() || !found->is_array()) return result;
    for (const auto& element : *found) {
        if (element.is_object()) result.push_back(element.get<Record>());
    }
    return result;
}

}  // namespace kestrova::api::detail
