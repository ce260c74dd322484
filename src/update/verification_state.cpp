#include "update/verification_state.h"

#include <array>

#include "update/apply_update.h"

namespace kestrova::update {
namespace fs = std::filesystem;

namespace {

constexpr std::array<const char*, 2> FORMAL_INSTALL_MARKERS = {"unins000.exe", "unins000.dat"};

}  // namespace

bool is_local_test_release_install(const fs::path& install_dir) {
    const fs::path marker = install_dir / LOCAL_TEST_RELEASE_MARKER;
    std::error_code error;
    if (!fs::exists(marker, error)) return false;
    for (const char* name : FORMAL_INSTALL_MARKERS) {
        if (fs::exists(install_dir / name, error)) {
            fs::remove(marker, error);
            return false;
        }
    }
    return true;
}

bool is_verified_installation(const Installation& installation) {
    return installation.packaged_build && !is_local_test_release_install(installation.install_dir);
}

}  // namespace kestrova::update
