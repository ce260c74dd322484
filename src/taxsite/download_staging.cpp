#include "taxsite/download_staging.h"

#include <cstdint>
#include <regex>
#include <stdexcept>
#include <string_view>

#include "core/paths.h"
#include "core/text.h"

namespace kestrova::taxsite {

namespace fs = std::filesystem;

namespace {

bool has_suffix(const fs::path& path, std::string_view suffix) {
    const auto name = core::to_lower_ascii(core::path_to_utf8(path.filename()));
    return name.size() >= suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::optional<std::uintmax_t> size_of(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    const auto size = fs::file_size(path, error);
    if (error) return std::nullopt;
    return size;
}

// Replaces an existing file at the target in one step.
void move_into_place(const fs::path& source, const fs::path& target) {
    fs::create_directories(target.parent_path());
    fs::rename(source, target);
}

std::string joined_names(const std::vector<fs::path>& paths) {
    std::string names;
    for (const auto& path : paths) {
        if (!names.empty()) names += ", ";
        names += core::path_to_utf8(path.filename());
    }
    return names;
}

}  // namespace

fs::path staging_dir_for(const fs::path& final_dir) {
    static const std::regex DATE("^[0-9]{4}-[0-9]{2}-[0-9]{2}$");
    const auto absolute = fs::absolute(final_dir);
    const auto name = core::path_to_utf8(absolute.filename());
    return std::regex_match(name, DATE) ? absolute.parent_path() / STAGING_DIR_NAME
                                        : absolute / STAGING_DIR_NAME;
}

std::string clean_buyer_name(const std::string& buyer_name) {
    std::string cleaned;
    for (const char c : buyer_name) {
        if (std::string_view("<>:\"/\\|?*").find(c) == std::string_view::npos) cleaned += c;
    }
    cleaned = core::trim(cleaned);
    return cleaned.empty() ? "unknown_buyer" : cleaned;
}

bool is_complete_pdf(const fs::path& path) {
    if (path.empty() || !has_suffix(path, ".pdf")) return false;
    const auto size = size_of(path);
    return size && *size > 0;
}

std::vector<std::string> move_leftovers(const fs::path& staging_dir, const std::string& time_text,
                                        fs::path& moved_to) {
    std::vector<fs::path> leftovers;
    for (const auto& path : regular_files(staging_dir)) {
        if (has_suffix(path, ".pdf") || has_suffix(path, ".crdownload")) leftovers.push_back(path);
    }
    std::vector<std::string> names;
    if (leftovers.empty()) return names;
    moved_to = staging_dir / ("leftovers-" + time_text);
    fs::create_directories(moved_to);
    for (const auto& path : leftovers) {
        fs::rename(path, moved_to / path.filename());
        names.push_back(core::path_to_utf8(path.filename()));
    }
    return names;
}

std::set<fs::path> regular_files(const fs::path& directory) {
    std::set<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code kind_error;
        if (it->is_regular_file(kind_error)) files.insert(fs::absolute(it->path()));
    }
    return files;
}

std::optional<fs::path> accept_new_pdf(const fs::path& staging_dir, const fs::path& final_path,
                                       const std::set<fs::path>& before) {
    if (is_complete_pdf(final_path)) return final_path;
    const auto expected = staging_dir / final_path.filename();
    if (is_complete_pdf(expected)) {
        move_into_place(expected, final_path);
        return final_path;
    }
    std::vector<fs::path> fresh;
    for (const auto& path : regular_files(staging_dir)) {
        if (before.count(path) == 0 && is_complete_pdf(path)) fresh.push_back(path);
    }
    if (fresh.size() > 1) {
        throw std::runtime_error("multiple PDFs appeared in isolated staging directory: " +
                                 joined_names(fresh));
    }
    if (fresh.size() == 1) {
        move_into_place(fresh.front(), final_path);
        return final_path;
    }
    return std::nullopt;
}

}  // namespace kestrova::taxsite
