#pragma once

// An installation of release 0.2.75 and release 0.2.76 published into the service sandbox with
// the route between them, for the wizard's tests.
#include <filesystem>
#include <map>
#include <string>

#include "support/release_folders.h"
#include "support/release_shelf.h"
#include "support/temp_dir.h"
#include "updater/wizard_events.h"

namespace kestrova::updater::testing {

namespace fs = std::filesystem;

class UpdateScenario {
  public:
    test::TempDir dir;
    test::ServiceSandbox sandbox;
    test::ReleaseShelf shelf{sandbox, dir / "shelf", sandbox.http_url()};
    fs::path install = dir / "install";
    fs::path data = dir / "data";
    fs::path staging_root = data / "updates";
    std::map<std::string, std::string> one = update::release_testing::release_one();
    std::map<std::string, std::string> two;

    // Release 0.2.76 is 0.2.75 with these changes; a file mapped to "" is removed.
    void publish(const std::map<std::string, std::string>& changes) {
        two = one;
        for (const auto& [path, bytes] : changes) {
            if (bytes.empty()) {
                two.erase(path);
            } else {
                two[path] = bytes;
            }
        }
        test::write_tree(dir / "v1", one);
        test::write_tree(dir / "v2", two);
        test::write_tree(install, one);
        shelf.publish_release(dir / "v1", "0.2.75");
        shelf.publish_release(dir / "v2", "0.2.76");
        shelf.publish_route("0.2.75", "0.2.76");
    }

    // The default change: one program file, one runtime library, one removal.
    void publish() {
        publish({{"readme.txt", "readme 0.2.76"},
                 {"_internal/lib/shared.so", "shared 0.2.76, larger"},
                 {"docs/old.txt", ""}});
    }

    WizardOptions options() const {
        WizardOptions o;
        o.install_dir = install;
        o.staging_root = staging_root;
        o.manifest_url = shelf.manifest_url("0.2.76");
        o.routes_url = shelf.routes_url();
        o.full_manifest_url = shelf.manifest_url("0.2.76");
        o.current_version = "0.2.75";
        o.target_version = "0.2.76";
        return o;
    }

    // The install folder's files without the backups.
    std::map<std::string, std::string> installed() const {
        return test::tree_files(install, {"_update_backups"});
    }
};

}  // namespace kestrova::updater::testing
