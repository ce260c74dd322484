// The DLL search of a program of the installation: `_internal` beside the executable, never the
// current directory.
#include "platform/dll_directory.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace kestrova::platform {
namespace {

using ProbeMark = int (*)();

TEST(PrivateDllDirectory, ADllBelowInternalIsFoundOnlyOnceTheDirectoryIsUsed) {
    // The probe lies in `_internal` beside this test program, which the default search skips.
    EXPECT_EQ(LoadLibraryExW(L"kestrova_probe.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS),
              nullptr);

    ASSERT_TRUE(use_private_dll_directory());
    HMODULE probe = LoadLibraryW(L"kestrova_probe.dll");
    ASSERT_NE(probe, nullptr) << GetLastError();
    const auto mark = reinterpret_cast<ProbeMark>(
        reinterpret_cast<void*>(GetProcAddress(probe, "kestrova_probe_mark")));
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark(), 4711);
    FreeLibrary(probe);
}

}  // namespace
}  // namespace kestrova::platform
