#pragma once

#include <cstdint>
#include <string>

namespace kestrova::store {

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

}  // namespace kestrova::store
