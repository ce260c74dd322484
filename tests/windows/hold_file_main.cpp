// Holds one file open without sharing, as a running program holds its DLLs, until its standard
// input ends: prints "HELD" once the file is held.
//   kestrova_hold_file <path>
#include <windows.h>

#include <cstdio>
#include <string>

#include "core/paths.h"
#include "platform/program_arguments.h"

int main(int argc, char** argv) {
    const auto args = kestrova::platform::program_arguments(argc, argv);
    if (args.size() != 2) return 2;
    const std::wstring path = kestrova::core::path_from_utf8(args[1]).wstring();
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::printf("CANNOT HOLD %lu\n", GetLastError());
        return 1;
    }
    std::printf("HELD\n");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    CloseHandle(file);
    return 0;
}
