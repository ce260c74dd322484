#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/clock.h"

// The entries of the data directory, the per-user folder of all client data.
namespace kestrova::core {

inline constexpr const char* DATABASE_FILE_NAME = "client.db";
inline constexpr const char* SECRET_KEY_FILE_NAME = ".secret_key";
inline constexpr const char* LEGACY_KEY_FILE_NAME = "client.key";
inline constexpr const char* INVOICE_PDF_DIR_NAME = "fapiao_pdf";
inline constexpr const char* BROWSER_PROFILE_DIR_NAME = "chrome_tax_profile";
inline constexpr const char* SUPPORT_DIR_NAME = "support";
inline constexpr const char* SUPPORT_QR_FILE_NAME = "wechat_qr.png";
inline constexpr const char* UPDATES_DIR_NAME = "updates";
inline constexpr const char* LOGS_DIR_NAME = "logs";
inline constexpr const char* CLIENT_LOG_FILE_NAME = "client.log";
inline constexpr const char* UPDATER_LOG_FILE_NAME = "updater.log";
inline constexpr const char* DIAGNOSTICS_DIR_NAME = "diagnostics";

std::filesystem::path database_path(const std::filesystem::path& data_dir);

// Creates the data directory when missing and makes it the user's alone (owner read, write and
// search; nothing for group and others), so that the files in it, which hold buyers' and the
// merchant's data, cannot be read by other users whatever their own modes. On Windows the folder
// lies under the user's profile, whose access rules already keep others out. Throws
// std::filesystem::filesystem_error when it cannot.
void make_private_directory(const std::filesystem::path& data_dir);

// The folder of the diagnostic logs, the client's log file in it, and the one the update wizard
// and the command-line updater write.
std::filesystem::path logs_dir(const std::filesystem::path& data_dir);
std::filesystem::path client_log_path(const std::filesystem::path& data_dir);
std::filesystem::path updater_log_path(const std::filesystem::path& data_dir);

// The folder of issued invoice PDFs.
std::filesystem::path invoice_pdf_root(const std::filesystem::path& data_dir);

// The sub-folder of the current local date ("%Y-%m-%d"), not created.
std::filesystem::path invoice_pdf_dir_for_today(const std::filesystem::path& data_dir);

// The folder of failure records of invoice attempts, one sub-folder per task.
std::filesystem::path diagnostics_root(const std::filesystem::path& data_dir);

// A time as part of a folder name: UTC, "20260715T030405.123Z", so that such folders sort by time.
std::string folder_time_stamp(TimePoint time);

// diagnostics/<task id>/<time>/ of one failed attempt, not created. The task id is reduced to
// letters, digits, "-" and "_" (anything else becomes "_"; an empty id "unknown_task"), so that no
// id leads outside its folder; the time is a folder_time_stamp.
std::filesystem::path failure_record_dir(const std::filesystem::path& data_dir,
                                         std::string_view task_id, TimePoint time);

}  // namespace kestrova::core
