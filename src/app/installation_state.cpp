#include "app/installation_state.h"

#include <array>
#include <string>

#include "core/version.h"
#include "store/client_store.h"

namespace kestrova::app {
namespace fs = std::filesystem;

namespace {

constexpr std::array<const char*, 2> FORMAL_INSTALL_MARKERS = {"unins000.exe", "unins000.dat"};
const std::string VERSION_TEXT(core::VERSION);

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

bool is_local_test_release_install(const BuildFacts& build) {
    if (!build.packaged_build) return false;
    return is_local_test_release_install(build.install_dir);
}

void record_launch_state(store::ClientStore& store, const BuildFacts& build) {
    if (!build.packaged_build || is_local_test_release_install(build)) return;
    if (store.get_setting("update_full_verify_status") == "abnormal" &&
        store.get_setting("update_full_verify_version") == VERSION_TEXT) {
        return;
    }
    if (store.get_setting("update_full_verify_verified_version") != VERSION_TEXT) {
        store.set_setting("update_full_verify_status", "updated_not_full_verified");
        store.set_setting("update_full_verify_version", VERSION_TEXT);
    }
}

bool installation_marked_abnormal(const store::ClientStore& store, const BuildFacts& build) {
    if (is_local_test_release_install(build)) return false;
    return store.get_setting("update_full_verify_status") == "abnormal" &&
           store.get_setting("update_full_verify_version") == VERSION_TEXT;
}

}  // namespace kestrova::app
