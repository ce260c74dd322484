#pragma once

#include <filesystem>

#include "app/data_directory.h"
#include "update/apply_update.h"

namespace kestrova::store {
class ClientStore;
}

// What the install directory and the verification settings say about this installation (the
// rules themselves live with the update system, which the main window shares).
namespace kestrova::app {

inline constexpr const char* LOCAL_TEST_RELEASE_MARKER = update::LOCAL_TEST_RELEASE_MARKER.data();

// The marker alone makes a local test release. Beside an installer's files the installation is a
// formal one: the marker is deleted (a failure to delete is ignored) and the answer is false.
bool is_local_test_release_install(const std::filesystem::path& install_dir);

// The install directory of a packaged build; a development build is never a local test release.
bool is_local_test_release_install(const BuildFacts& build);

// Makes a version that has not been verified clean due for the background verification.
// Only in a packaged build that is not a local test release.
void record_launch_state(store::ClientStore& store, const BuildFacts& build);

// Not a local test release, and the verification found this version's files altered.
bool installation_marked_abnormal(const store::ClientStore& store, const BuildFacts& build);

}  // namespace kestrova::app
