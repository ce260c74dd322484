#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "update/release_signature.h"
#include "update/update_fetch.h"

// The proof a staging folder carries of where its files come from: the signed release documents
// its preparation fetched, kept beside the staged manifest, so that the command-line updater can
// check every staged entry against the publisher's signature before it installs anything.
namespace kestrova::update {

inline constexpr std::string_view SIGNED_DOCUMENTS_NAME = "signed_documents.json";

// Remembers every document a fetch answers (signature documents included), by address.
class FetchRecord {
  public:
    FetchJson recording(FetchJson fetch);
    // [{"address", "document", "signature"}] for every document fetched with its signature.
    Json signed_documents() const;

  private:
    std::shared_ptr<std::map<std::string, Json>> fetched_ =
        std::make_shared<std::map<std::string, Json>>();
};

// Writes {"format": 1, "documents": documents} as the staging folder's SIGNED_DOCUMENTS_NAME.
void write_signed_documents(const std::filesystem::path& staging_dir, const Json& documents);

// Every kept document's signature checks out against the keys, and every file entry of the staged
// manifest (path, digest and size) and every removal is one that a kept document names. Fails
// with UpdateApplyError otherwise, the folder's documents missing included.
void check_staged_update_is_signed(const std::filesystem::path& staging_dir,
                                   const Json& staged_manifest, const ReleaseKeys& keys);

}  // namespace kestrova::update
