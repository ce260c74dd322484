#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// How paths and query strings of the service are spelled.
namespace kestrova::api {

using QueryList = std::vector<std::pair<std::string, std::string>>;

// path followed by "?key=value&..." of the pairs in order (form-encoded); path alone when there are
// none.
std::string path_with_query(std::string_view path, const QueryList& query);

// A service-issued id to be put into a path, unchanged. An id that would change the path's
// meaning (empty, "/", "\\", "?", "#", "%", "..", a control character) is refused with a
// MerchantClientApiError before anything is sent.
std::string path_id(std::string_view id);

}  // namespace kestrova::api
