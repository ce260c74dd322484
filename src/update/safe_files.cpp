#include "update/safe_files.h"

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

#include "platform/disk_flush.h"

namespace kestrova::update {
namespace {

namespace fs = std::filesystem;

// Enough for every folder left by mistake; more is an attack and stops the write.
constexpr int TEMPORARY_CHOICES = 8;

[[noreturn]] void fail(const char* what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

}  // namespace

FileHandle open_file(const fs::path& path, const char* mode) {
#ifdef _WIN32
    std::FILE* file = _wfopen(path.c_str(), fs::path(mode).c_str());
#else
    std::FILE* file = std::fopen(path.c_str(), mode);
#endif
    if (file == nullptr) fail("cannot open file", path, errno);
    std::setvbuf(file, nullptr, _IONBF, 0);
    return FileHandle(file);
}

FileHandle create_new_file(const fs::path& path) {
    fs::remove(path);
    return open_file(path, "wbx");
}

void write_new_file(const fs::path& path, std::string_view bytes) {
    FileHandle file = create_new_file(path);
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        fail("cannot write file", path, errno);
    }
    platform::flush_file(file.get(), path);
    if (std::fclose(file.release()) != 0) fail("cannot write file", path, errno);
}

std::vector<fs::path> temporaries_beside(const fs::path& path, std::string_view suffix) {
    std::vector<fs::path> names;
    for (int choice = 1; choice <= TEMPORARY_CHOICES; ++choice) {
        fs::path name = path;
        if (choice > 1) {
            // Appended piece by piece: g++ 12 at -O3 takes a concatenated std::string for an
            // overlapping copy (-Wrestrict).
            name += ".";
            name += std::to_string(choice);
        }
        name += std::string(suffix);
        names.push_back(std::move(name));
    }
    return names;
}

std::optional<fs::path> first_free_of_folders(const std::vector<fs::path>& candidates) {
    for (const fs::path& candidate : candidates) {
        std::error_code error;
        if (!fs::is_directory(fs::symlink_status(candidate, error))) return candidate;
    }
    return std::nullopt;
}

void replace_file_contents(const fs::path& path, std::string_view bytes) {
    const std::optional<fs::path> free = first_free_of_folders(temporaries_beside(path, ".tmp"));
    if (!free) fail("every temporary name beside the file is a folder", path, EEXIST);
    const fs::path& temporary = *free;
    try {
        write_new_file(temporary, bytes);
        fs::rename(temporary, path);
        platform::flush_directory(fs::absolute(path).parent_path());
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

bool create_directories_flushed(const fs::path& folder) {
    std::vector<fs::path> missing;
    for (fs::path current = fs::absolute(folder); !fs::exists(fs::symlink_status(current));
         current = current.parent_path()) {
        missing.push_back(current);
        if (current == current.parent_path()) break;
    }
    if (!fs::create_directories(folder)) return false;
    for (auto created = missing.rbegin(); created != missing.rend(); ++created) {
        platform::flush_directory(created->parent_path());
    }
    return true;
}

}  // namespace kestrova::update
