#include "platform/process.h"

#include <windows.h>

namespace kestrova::platform {
namespace {

// Windows process ids are 32-bit; anything else names no process.
bool fits_process_id(std::int64_t pid) { return pid > 0 && pid <= 0xFFFFFFFFLL; }

}  // namespace

bool is_process_running(std::int64_t pid) {
    return fits_process_id(pid) && !wait_for_process_exit(pid, std::chrono::milliseconds(0));
}

std::int64_t current_process_id() { return static_cast<std::int64_t>(GetCurrentProcessId()); }

bool wait_for_process_exit(std::int64_t pid, std::chrono::milliseconds timeout) {
    if (!fits_process_id(pid)) return true;
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                 static_cast<DWORD>(pid));
    if (process == nullptr) {
        // A process we may not open still runs; an unknown id has ended.
        return GetLastError() != ERROR_ACCESS_DENIED;
    }
    const DWORD milliseconds = timeout.count() >= static_cast<long long>(INFINITE)
                                   ? INFINITE - 1
                                   : static_cast<DWORD>(timeout.count());
    const DWORD result = WaitForSingleObject(process, milliseconds);
    CloseHandle(process);
    // WAIT_FAILED leaves the question open; answering "still running" keeps the files untouched.
    return result == WAIT_OBJECT_0;
}

}  // namespace kestrova::platform
