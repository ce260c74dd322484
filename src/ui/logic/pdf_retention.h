#pragma once

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace kestrova::store {
class ClientStore;
}

// How long downloaded invoice PDFs are kept, and their deletion once they are older.
namespace kestrova::ui {

inline constexpr const char* RETENTION_SETTING_KEY = "history_pdf_retention_days";
inline constexpr int DEFAULT_RETENTION_DAYS = 180;

// The setting's text as a number of days: empty or not a whole number gives 180, a number below
// 1 gives 1.
int parse_retention_days(std::string_view text);

struct PdfCleanupResult {
    int deleted_files = 0;
    int deleted_dirs = 0;

    bool operator==(const PdfCleanupResult&) const = default;
};

// Deletes every file ending in ".pdf" anywhere below the PDF folder whose last change is more
// than retention_days before now, except the protected ones (compared as resolved paths), then
// every folder below it (deepest first, never the PDF folder itself) that is empty by then. A file
// or folder that cannot be read or removed is skipped; a missing PDF folder deletes nothing.
PdfCleanupResult cleanup_old_invoice_pdfs(const std::filesystem::path& pdf_root, int retention_days,
                                          const std::set<std::filesystem::path>& protected_files,
                                          std::chrono::system_clock::time_point now);

// The store's protected PDFs (unfinished uploads, held tasks) as paths.
std::set<std::filesystem::path> protected_pdf_files(const store::ClientStore& store);

// "已自动清理 {days} 天前的历史发票文件：删除文件 {files} 个，删除空文件夹 {dirs} 个"
std::string pdf_cleanup_log_line(int retention_days, const PdfCleanupResult& result);

// The clean-up a start with a saved login runs: the retention setting, the store's protected
// PDFs, the data directory's PDF folder. Answers the tasks log's line.
std::string run_startup_pdf_cleanup(const store::ClientStore& store,
                                    const std::filesystem::path& data_dir,
                                    std::chrono::system_clock::time_point now);

}  // namespace kestrova::ui
