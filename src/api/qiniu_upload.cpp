#include "api/qiniu_upload.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "api/exchange.h"
#include "api/merchant_client_api.h"
#include "api/reply_limits.h"
#include "core/json_depth.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/uuid.h"

namespace kestrova::api {
namespace {

constexpr int MINIMUM_UPLOAD_TIMEOUT_SECONDS = 60;

std::string read_whole_file(const std::filesystem::path& path) {
    std::ifstream input(path, std::ios::binary);
    if (!input) {
        throw std::filesystem::filesystem_error("cannot open file for upload", path,
                                                std::error_code(errno, std::generic_category()));
    }
    std::string content((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    if (input.bad()) {
        throw std::filesystem::filesystem_error("cannot read file for upload", path,
                                                std::make_error_code(std::errc::io_error));
    }
    return content;
}

}  // namespace

std::string new_form_boundary() {
    return "----Kestrova" + core::replace_all(core::uuid4(), "-", "");
}

std::string content_type_for_file_name(std::string_view file_name) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> TABLE = {{
        {".pdf", "application/pdf"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".bmp", "image/bmp"},
        {".txt", "text/plain"},
        {".htm", "text/html"},
        {".html", "text/html"},
        {".xml", "text/xml"},
        {".json", "application/json"},
        {".zip", "application/zip"},
        {".csv", "text/csv"},
        {".xls", "application/vnd.ms-excel"},
        {".ofd", "application/ofd"},
        {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    }};
    const auto dot = file_name.rfind('.');
    if (dot == std::string_view::npos) return "application/pdf";
    const std::string extension = core::to_lower_ascii(file_name.substr(dot));
    const auto found = std::find_if(TABLE.begin(), TABLE.end(),
                                    [&](const auto& entry) { return entry.first == extension; });
    return found == TABLE.end() ? "application/pdf" : std::string(found->second);
}

std::string qiniu_form_body(std::string_view boundary, std::string_view upload_token,
                            std::string_view key, std::string_view file_name,
                            std::string_view file_content) {
    const std::string separator = "--" + std::string(boundary) + "\r\n";
    std::string body;
    body.reserve(file_content.size() + 512);
    for (const auto& [name, value] : {std::pair{"token", upload_token}, std::pair{"key", key}}) {
        body += separator;
        body += "Content-Disposition: form-data; name=\"" + std::string(name) + "\"\r\n\r\n";
        body += std::string(value) + "\r\n";
    }
    body += separator;
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + std::string(file_name) +
            "\"\r\n";
    body += "Content-Type: " + content_type_for_file_name(file_name) + "\r\n\r\n";
    body += file_content;
    body += "\r\n--" + std::string(boundary) + "--\r\n";
    return body;
}

nlohmann::json MerchantClientApi::upload_file_to_qiniu(
    const std::string& upload_url, const std::string& upload_token, const std::string& key,
    const std::filesystem::path& file_path) const {
    const std::string content = read_whole_file(file_path);
    const std::string boundary = new_form_boundary();
    HttpRequest request;
    request.method = "POST";
    request.url = upload_url;
    request.headers = {{"Content-Type", "multipart/form-data; boundary=" + boundary}};
    request.has_body = true;
    request.body = qiniu_form_body(boundary, upload_token, key,
                                   core::path_to_utf8(file_path.filename()), content);
    request.timeout = std::chrono::seconds(std::max(timeout, MINIMUM_UPLOAD_TIMEOUT_SECONDS));
    request.max_reply_bytes = RECORD_REPLY_MAX_BYTES;
    request.stop = stop;
    const HttpReply reply = detail::exchange(request, "七牛上传网络失败: ");
    if (!detail::is_success(reply.status)) {
        throw MerchantClientApiError(ApiErrorKind::http_status,
                                     "七牛上传失败 HTTP " + std::to_string(reply.status) + ": " +
                                         core::sanitize_utf8(reply.body),
                                     reply.status);
    }
    if (reply.body.empty()) return nlohmann::json::object();
    nlohmann::json value = core::parse_bounded_json(reply.body);
    if (value.is_discarded())
        throw MerchantClientApiError(ApiErrorKind::malformed_reply, INVALID_REPLY_MESSAGE);
    return value;
}

}  // namespace kestrova::api
