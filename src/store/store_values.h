#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace kestrova::store {

// The loose yes/no of the service's records: booleans as they are, numbers when not zero, and a
// text when, trimmed and lower-cased, it is "是", "1", "on", "yes" or "true".
bool truthy(const nlohmann::json& value);

// The invoice subject id of a request or task record: the `id` of its `invoice_subject` object,
// else its `public_id`, trimmed; empty when `invoice_subject` is no object.
std::string invoice_subject_id_from_payload(const nlohmann::json& payload);

// Stored error and reason texts keep at most this many characters.
inline constexpr std::size_t MAX_ERROR_CHARS = 1000;

// The first MAX_ERROR_CHARS code points of the text (invalid UTF-8 replaced first).
std::string cut_error_text(const std::string& text);

}  // namespace kestrova::store
