#include "core/data_dir_layout.h"

#include <ctime>

#include <fmt/format.h>

namespace kestrova::core {

std::filesystem::path database_path(const std::filesystem::path& data_dir) {
    return data_dir / DATABASE_FILE_NAME;
}

std::filesystem::path logs_dir(const std::filesystem::path& data_dir) {
    return data_dir / LOGS_DIR_NAME;
}

std::filesystem::path client_log_path(const std::filesystem::path& data_dir) {
    return logs_dir(data_dir) / CLIENT_LOG_FILE_NAME;
}

std::filesystem::path updater_log_path(const std::filesystem::path& data_dir) {
    return logs_dir(data_dir) / UPDATER_LOG_FILE_NAME;
}

std::filesystem::path invoice_pdf_root(const std::filesystem::path& data_dir) {
    return data_dir / INVOICE_PDF_DIR_NAME;
}

std::filesystem::path invoice_pdf_dir_for_today(const std::filesystem::path& data_dir) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return invoice_pdf_root(data_dir) /
           fmt::format("{:04}-{:02}-{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

}  // namespace kestrova::core
