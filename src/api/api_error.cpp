#include "api/api_error.h"

#include <array>
#include <string>

#include "core/text.h"

namespace kestrova::api {

std::string client_visible_api_error_message(std::string_view text) {
    static constexpr std::array<std::string_view, 10> NETWORK_MARKERS = {
        "network timeout",    "timed out",          "timeout",
        "urlopen error",      "connection refused", "connection reset",
        "connection aborted", "temporary failure",  "网络连接失败",
        "远程主机强迫关闭",
    };
    const std::string trimmed = core::trim(text);
    if (trimmed.empty()) return SERVER_NO_RESPONSE_MESSAGE;
    const std::string lowered = core::to_lower_ascii(trimmed);
    for (const std::string_view marker : NETWORK_MARKERS) {
        if (core::contains(lowered, marker)) return SERVER_NO_RESPONSE_MESSAGE;
    }
    if (core::contains(trimmed, "超时")) return SERVER_NO_RESPONSE_MESSAGE;
    return trimmed;
}

bool is_password_changed_error(std::string_view text) {
    return core::contains(text, "password_changed") || core::contains(text, "账号密码已修改");
}

}  // namespace kestrova::api
