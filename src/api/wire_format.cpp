#include "api/wire_format.h"

#include "api/api_error.h"
#include "core/form_encoding.h"

namespace kestrova::api {

std::string path_with_query(std::string_view path, const QueryList& query) {
    std::string result(path);
    char separator = '?';
    for (const auto& [key, value] : query) {
        result.push_back(separator);
        result += core::form_encode(key) + "=" + core::form_encode(value);
        separator = '&';
    }
    return result;
}

std::string path_id(std::string_view id) {
    bool unsafe = id.empty() || id.find_first_of("/?#\\%") != std::string_view::npos ||
                  id.find("..") != std::string_view::npos;
    for (const char c : id) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) unsafe = true;
    }
    if (unsafe) throw MerchantClientApiError(ApiErrorKind::invalid_request, "编号无效，请求未发送");
    return std::string(id);
}

}  // namespace kestrova::api
