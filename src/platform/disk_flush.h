#pragma once

#include <cstdio>
#include <filesystem>

// Making written data survive a power cut, not only a killed process: the file's bytes, and the
// folder entries that name it after a create, rename or delete.
namespace kestrova::platform {

// Writes the open file's data through to the disk (fsync; FlushFileBuffers on Windows). Throws
// std::filesystem::filesystem_error naming the path when the system reports a failure.
void flush_file(std::FILE* file, const std::filesystem::path& path);

// Writes the folder's entries through to the disk (fsync of the folder; on Windows
// FlushFileBuffers on a folder handle). A file system that cannot flush folders (NTFS journals
// them, some others refuse) is no failure; any other error throws.
void flush_directory(const std::filesystem::path& folder);

}  // namespace kestrova::platform
