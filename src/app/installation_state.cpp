#include "app/installation_state.h"

#include "core/version.h"
#include "store/client_store.h"
#include "update/verification_state.h"

namespace kestrova::app {

namespace {

update::Installation installation_of(const BuildFacts& build) {
    return {build.packaged_build, build.install_dir};
}

}  // namespace

bool is_local_test_release_install(const std::filesystem::path& install_dir) {
    return update::is_local_test_release_install(install_dir);
}

bool is_local_test_release_install(const BuildFacts& build) {
    return build.packaged_build && update::is_local_test_release_install(build.install_dir);
}

void record_launch_state(store::ClientStore& store, const BuildFacts& build) {
    update::record_launch_state(store, installation_of(build), core::VERSION);
}

bool installation_marked_abnormal(const store::ClientStore& store, const BuildFacts& build) {
    return update::installation_marked_abnormal(store, installation_of(build), core::VERSION);
}

}  // namespace kestrova::app
