#pragma once

#include <cstddef>
#include <string_view>

// How large a reply of each endpoint may grow before it is refused, while it arrives: a reply
// many times larger than any the service sends is an attack or a fault, and is never held whole.
namespace kestrova::api {

// One record, an acknowledgement, the release information.
inline constexpr std::size_t RECORD_REPLY_MAX_BYTES = std::size_t{1} * 1024 * 1024;
// The merchant's catalogues (subjects, products, QR codes and their images, regions, ...).
inline constexpr std::size_t CATALOGUE_REPLY_MAX_BYTES = std::size_t{8} * 1024 * 1024;
// The lists that grow with the merchant's business (waiting requests and tasks, task events).
inline constexpr std::size_t LIST_REPLY_MAX_BYTES = std::size_t{32} * 1024 * 1024;

// The bound for a path of the service (its query, if any, is not looked at).
std::size_t max_reply_bytes(std::string_view path);

}  // namespace kestrova::api
