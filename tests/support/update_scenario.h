#pragma once

// An installation of release 0.2.75 and release 0.2.76 published into the service sandbox with
// the route between them, for the tests of the update's preparation and of the wizard.
#include <filesystem>
#include <map>
#include <string>

#include "support/release_folders.h"
#include "support/release_shelf.h"
#include "support/temp_dir.h"
#include "update/update_description.h"

namespace kestrova::test {

class UpdateScenario {
  public:
    TempDir dir;
    ServiceSandbox sandbox;
    ReleaseShelf shelf{sandbox, dir / "shelf", sandbox.http_url()};
    std::filesystem::path install = dir / "install";
    std::filesystem::path data = dir / "data";
    std::filesystem::path staging_root = data / "updates";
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
        write_tree(dir / "v1", one);
        write_tree(dir / "v2", two);
        write_tree(install, one);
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

    // The update from 0.2.75 to 0.2.76 as the service announces it.
    update::UpdateParameters parameters() const {
        update::UpdateParameters p;
        p.install_dir = install;
        p.staging_root = staging_root;
        p.manifest_url = shelf.manifest_url("0.2.76");
        p.routes_url = shelf.routes_url();
        p.full_manifest_url = shelf.manifest_url("0.2.76");
        p.current_version = "0.2.75";
        p.target_version = "0.2.76";
        return p;
    }

    // The install folder's files without the backups.
    std::map<std::string, std::string> installed() const {
        return tree_files(install, {"_update_backups"});
    }
};

}  // namespace kestrova::test
