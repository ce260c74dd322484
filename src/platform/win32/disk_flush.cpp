#include "platform/disk_flush.h"

#include <io.h>
#include <windows.h>

#include <system_error>

namespace kestrova::platform {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const char* what, const fs::path& path, DWORD error) {
    throw fs::filesystem_error(what, path,
                               std::error_code(static_cast<int>(error), std::system_category()));
}

}  // namespace

void flush_file(std::FILE* file, const fs::path& path) {
    if (std::fflush(file) != 0) fail("cannot flush file", path, GetLastError());
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE || !FlushFileBuffers(handle)) {
        fail("cannot flush file", path, GetLastError());
    }
}

void flush_directory(const fs::path& folder) {
    // A folder handle needs backup semantics; flushing it needs write access.
    HANDLE handle = CreateFileW(folder.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Without write access to the folder entry NTFS still journals the renames in it.
        if (error == ERROR_ACCESS_DENIED) return;
        fail("cannot open folder to flush", folder, error);
    }
    const BOOL flushed = FlushFileBuffers(handle);
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (!flushed && error != ERROR_INVALID_FUNCTION && error != ERROR_ACCESS_DENIED) {
        fail("cannot flush folder", folder, error);
    }
}

}  // namespace kestrova::platform
