#include "api/wire_format.h"

#include "api/api_error.h"

namespace kestrova::api {

std::string form_encode(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size() * 3);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '_' || byte == '.' ||
                                byte == '-' || byte == '~';
        if (unreserved) {
            encoded.push_back(c);
        } else if (byte == ' ') {
            encoded.push_back('+');
        } else {
            encoded.push_back('%');
            encoded.push_back(HEX[byte >> 4]);
            encoded.push_back(HEX[byte & 0x0F]);
        }
    }
    return encoded;
}

std::string path_with_query(std::string_view path, const QueryList& query) {
    std::string result(path);
    char separator = '?';
    for (const auto& [key, value] : query) {
        result.push_back(separator);
        result += form_encode(key) + "=" + form_encode(value);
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
