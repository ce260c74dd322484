#include "core/data_dir_layout.h"

#include <ctime>

#include <fmt/format.h>

namespace kestrova::core {

std::filesystem::path database_path(const std::filesystem::path& data_dir) {
    return data_dir / DATABASE_FILE_NAME;
}

void make_private_directory(const std::filesystem::path& data_dir) {
    std::filesystem::create_directories(data_dir);
    std::filesystem::permissions(data_dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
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

std::string folder_time_stamp(TimePoint time) {
    using namespace std::chrono;
    const auto millis = time_point_cast<milliseconds>(time);
    const auto day = floor<days>(millis);
    const year_month_day date{day};
    const hh_mm_ss clock{millis - day};
    return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}.{:03}Z", int(date.year()),
                       unsigned(date.month()), unsigned(date.day()), clock.hours().count(),
                       clock.minutes().count(), clock.seconds().count(),
                       clock.subseconds().count());
}

std::filesystem::path diagnostics_root(const std::filesystem::path& data_dir) {
    return data_dir / DIAGNOSTICS_DIR_NAME;
}

std::filesystem::path failure_record_dir(const std::filesystem::path& data_dir,
                                         std::string_view task_id, TimePoint time) {
    std::string folder;
    for (const char c : task_id) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_';
        folder += plain ? c : '_';
    }
    if (folder.empty()) folder = "unknown_task";
    return diagnostics_root(data_dir) / folder / folder_time_stamp(time);
}

}  // namespace kestrova::core
