#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/service_sandbox.h"
#include "update/release_file.h"

namespace kestrova::test {

// Relative path ("/"-separated) to bytes of every regular file below root, links not followed;
// paths starting with one of the skipped prefixes are left out.
std::map<std::string, std::string> tree_files(const std::filesystem::path& root,
                                              const std::vector<std::string>& skipped = {});

// Writes each file below root.
void write_tree(const std::filesystem::path& root, const std::map<std::string, std::string>& files);

// The test-only private key the shelf signs with; the test build trusts its public key.
std::filesystem::path release_signing_key_path();

// Keeps in the staging folder a manifest of these entries and removals signed with the test-only
// key, as a preparation leaves the documents it fetched for the command-line updater.
void write_test_signed_documents(const std::filesystem::path& staging_dir,
                                 const std::vector<update::ReleaseFile>& files,
                                 const std::vector<std::string>& removed = {});

// What the release publisher makes of real build folders, in a folder the service sandbox serves
// under /releases/: each file once as a content-addressed blob, each release's full manifest, and
// routes between releases (plain files, a delta list per runtime component, removals) listed in a
// route index; each document signed beside it with the test-only key.
class ReleaseShelf {
  public:
    // base_url: the sandbox address the documents point to (its HTTP or HTTPS address).
    ReleaseShelf(const ServiceSandbox& sandbox, std::filesystem::path folder, std::string base_url);

    // Publishes the build folder as that version; answers its manifest address.
    std::string publish_release(const std::filesystem::path& build_folder,
                                const std::string& version);
    // Publishes the route between two published versions and lists it in the route index, with
    // the older version's own manifest.
    std::string publish_route(const std::string& from_version, const std::string& to_version);

    // The route index without the entry of that version, as the service drops a version too old.
    void unlist_route(const std::string& from_version);

    std::string routes_url() const;
    std::string manifest_url(const std::string& version) const;
    const update::Json& manifest(const std::string& version) const;
    // The latest-version answer announcing the version, as the service gives it.
    nlohmann::json latest_version_answer(const std::string& version) const;

  private:
    std::string url_of(const std::string& key) const;
    void write_document(const std::string& key, const update::Json& document) const;

    std::filesystem::path folder_;
    std::string base_url_;
    std::map<std::string, update::Json> manifests_;
    update::Json route_index_;
};

}  // namespace kestrova::test
