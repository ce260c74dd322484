#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace kestrova::store {

inline constexpr const char* OFFICIAL_EMAIL_PROVIDER = "official";
// The service's other name for its own mailbox.
inline constexpr const char* OFFICIAL_EMAIL_PROVIDER_ALIAS = "官方邮件代发";

// An e-mail configuration with the authorisation code in clear; all empty for "official".
struct EmailConfig {
    std::string email_provider;
    std::string email_address;
    std::string email_password;
    std::string email_smtp_server;
    std::string email_smtp_port;
    std::string email_use_ssl = "1";

    bool is_official() const;
    bool operator==(const EmailConfig&) const = default;
};

// What is uploaded to and received from the service: never the authorisation code.
struct EmailCloudConfig {
    std::string provider;
    std::string email_address;
    std::string smtp_server;
    std::string smtp_port;
    bool use_ssl = true;

    bool operator==(const EmailCloudConfig&) const = default;
};

void to_json(nlohmann::json& json, const EmailConfig& config);
void to_json(nlohmann::json& json, const EmailCloudConfig& config);

// One PDF waiting for upload to object storage for official sending.
struct OfficialPdfUpload {
    std::string task_id;
    std::string pdf_path;
    std::string file_name;
    std::int64_t file_size = 0;
    std::string sha256;
    std::string reservation_id;
    std::string qiniu_key;
    std::string status;
    int attempts = 0;
    std::string last_error;
    std::string created_at;
    std::string updated_at;
};

struct OfficialPdfUploadCounts {
    int waiting = 0;
    int uploading = 0;
    int uploaded = 0;
    int failed = 0;

    bool operator==(const OfficialPdfUploadCounts&) const = default;
};

void to_json(nlohmann::json& json, const OfficialPdfUpload& upload);
void to_json(nlohmann::json& json, const OfficialPdfUploadCounts& counts);

}  // namespace kestrova::store
