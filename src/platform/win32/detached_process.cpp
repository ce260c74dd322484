#include "platform/detached_process.h"

#include <windows.h>

#include <vector>

#include "core/paths.h"

namespace kestrova::platform {

DetachedProcess start_detached_process(const std::vector<std::string>& argv) {
    if (argv.empty()) throw ProcessStartError("no program to start");
    const std::wstring application = core::path_from_utf8(argv[0]).wstring();
    std::wstring line = core::path_from_utf8(windows_command_line(argv)).wstring();
    std::vector<wchar_t> writable(line.begin(), line.end());
    writable.push_back(L'\0');

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // No inherited handles: the child's standard streams are discarded. CREATE_NO_WINDOW keeps a
    // console program from flashing a console; a GUI program shows its own windows as usual.
    const DWORD flags = CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT;
    if (!CreateProcessW(application.c_str(), writable.data(), nullptr, nullptr, FALSE, flags,
                        nullptr, nullptr, &startup, &info)) {
        throw ProcessStartError("cannot start " + argv[0] + ": error " +
                                std::to_string(GetLastError()));
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return {static_cast<std::int64_t>(info.dwProcessId)};
}

}  // namespace kestrova::platform
