#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// Writing the update system's own small files where someone else may have planted an entry of the
// same name (a link to a file elsewhere, a hard link): the entry is removed, never followed, and
// the new file is created exclusively.
namespace kestrova::update {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens the file without a stream buffer (callers read and write whole chunks); "rb", or "wbx"
// to create a new file exclusively (it fails on any entry of that name, a dangling link
// included). Throws std::filesystem::filesystem_error.
FileHandle open_file(const std::filesystem::path& path, const char* mode);

// Removes whatever entry has the name (never following it) and creates a new, empty file there
// exclusively.
FileHandle create_new_file(const std::filesystem::path& path);

// Creates path as a new file holding bytes, flushed to the disk; whatever entry had that name
// before is gone. Throws std::filesystem::filesystem_error.
void write_new_file(const std::filesystem::path& path, std::string_view bytes);

// The names a temporary beside path may take, first choice first: "<path><suffix>", then
// "<path>.2<suffix>" ... for when a folder someone left there blocks a name.
std::vector<std::filesystem::path> temporaries_beside(const std::filesystem::path& path,
                                                      std::string_view suffix);

// The first of the candidates that no folder occupies (a folder is never written into nor
// deleted); nothing when every one is a folder.
std::optional<std::filesystem::path> first_free_of_folders(
    const std::vector<std::filesystem::path>& candidates);

// Writes bytes to a temporary beside path ("<path>.tmp", or the next of temporaries_beside when a
// folder blocks it) with write_new_file, then renames it over path, so that a reader sees the old
// or the new content, never a part; the folder is flushed after the rename.
void replace_file_contents(const std::filesystem::path& path, std::string_view bytes);

// create_directories, with the folder that holds each new folder flushed, so that the new folders
// outlast a power cut. Answers whether any folder was created.
bool create_directories_flushed(const std::filesystem::path& folder);

}  // namespace kestrova::update
