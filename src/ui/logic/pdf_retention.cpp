#include "ui/logic/pdf_retention.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/data_dir_layout.h"
#include "core/paths.h"
#include "core/text.h"
#include "store/client_store.h"

namespace kestrova::ui {
namespace {

namespace fs = std::filesystem;

// The path with links and "." or ".." resolved as far as it exists, so that two spellings of one
// file compare equal.
fs::path resolved(const fs::path& path) {
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : canonical;
}

bool is_pdf_name(const fs::path& path) {
    const std::string name = core::path_to_utf8(path.filename());
    return name.size() >= 4 && name.compare(name.size() - 4, 4, ".pdf") == 0;
}

std::size_t depth_of(const fs::path& path) {
    return static_cast<std::size_t>(std::distance(path.begin(), path.end()));
}

}  // namespace

int parse_retention_days(std::string_view text) {
    const std::string trimmed = core::trim(text);
    long long days = 0;
    const char* first = trimmed.data();
    const char* last = first + trimmed.size();
    if (!trimmed.empty() && *first == '+' && trimmed.size() > 1 && first[1] != '-') ++first;
    const auto [end, error] = std::from_chars(first, last, days);
    if (trimmed.empty() || error == std::errc::invalid_argument || end != last) {
        return DEFAULT_RETENTION_DAYS;
    }
    // A whole number too large for the clock still means "keep practically for ever".
    constexpr long long MAX_DAYS = 36500;
    if (error == std::errc::result_out_of_range) return first[0] == '-' ? 1 : MAX_DAYS;
    return static_cast<int>(std::clamp(days, 1LL, MAX_DAYS));
}

PdfCleanupResult cleanup_old_invoice_pdfs(const fs::path& pdf_root, int retention_days,
                                          const std::set<fs::path>& protected_files,
                                          std::chrono::system_clock::time_point now) {
    PdfCleanupResult result;
    std::error_code error;
    if (!fs::is_directory(pdf_root, error)) return result;

    std::set<fs::path> kept;
    for (const fs::path& file : protected_files) kept.insert(resolved(file));
    const fs::file_time_type cutoff =
        std::chrono::file_clock::from_sys(now - std::chrono::days(std::max(retention_days, 1)));

    // Everything is listed first and changed afterwards, so deleting never disturbs the walk.
    // Links to folders are not followed: nothing outside the PDF folder is ever touched.
    std::vector<fs::path> old_files;
    std::vector<fs::path> folders;
    fs::recursive_directory_iterator walk(pdf_root, fs::directory_options::skip_permission_denied,
                                          error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const fs::directory_entry& entry = *walk;
        std::error_code entry_error;
        if (entry.is_directory(entry_error) && !entry.is_symlink(entry_error)) {
            folders.push_back(entry.path());
            continue;
        }
        if (!is_pdf_name(entry.path()) || !entry.is_regular_file(entry_error)) continue;
        const auto changed = fs::last_write_time(entry.path(), entry_error);
        if (entry_error || changed >= cutoff) continue;
        if (kept.count(resolved(entry.path())) != 0) continue;
        old_files.push_back(entry.path());
    }
    if (error) {
        spdlog::warn("invoice PDF folder {} not fully read: {}", core::path_to_utf8(pdf_root),
                     error.message());
    }

    for (const fs::path& file : old_files) {
        std::error_code remove_error;
        if (fs::remove(file, remove_error)) ++result.deleted_files;
    }
    std::stable_sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
        return depth_of(a) > depth_of(b);
    });
    for (const fs::path& folder : folders) {
        std::error_code folder_error;
        if (fs::is_empty(folder, folder_error) && !folder_error &&
            fs::remove(folder, folder_error)) {
            ++result.deleted_dirs;
        }
    }
    return result;
}

std::set<fs::path> protected_pdf_files(const store::ClientStore& store) {
    std::set<fs::path> files;
    for (const std::string& path : store.protected_pdf_paths()) {
        files.insert(core::path_from_utf8(path));
    }
    return files;
}

std::string pdf_cleanup_log_line(int retention_days, const PdfCleanupResult& result) {
    return fmt::format("已自动清理 {} 天前的历史发票文件：删除文件 {} 个，删除空文件夹 {} 个",
                       retention_days, result.deleted_files, result.deleted_dirs);
}

std::string run_startup_pdf_cleanup(const store::ClientStore& store, const fs::path& data_dir,
                                    std::chrono::system_clock::time_point now) {
    const int days = parse_retention_days(store.get_setting(RETENTION_SETTING_KEY));
    const PdfCleanupResult result = cleanup_old_invoice_pdfs(core::invoice_pdf_root(data_dir), days,
                                                             protected_pdf_files(store), now);
    return pdf_cleanup_log_line(days, result);
}

}  // namespace kestrova::ui
