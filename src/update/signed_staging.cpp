#include "update/signed_staging.h"

#include <set>
#include <tuple>
#include <utility>

#include "core/paths.h"
#include "update/apply_update.h"
#include "update/manifest.h"
#include "update/update_error.h"
#include "update/update_route.h"

namespace kestrova::update {
namespace {

namespace fs = std::filesystem;

constexpr const char* NOT_SIGNED = "暂存的更新与发布签名不符，已拒绝：";

using FileKey = std::tuple<std::string, std::string, std::int64_t>;

FileKey key_of(const ReleaseFile& file) { return {file.path, file.sha256, file.size}; }

const Json& member(const Json& document, const char* key) {
    static const Json none;
    const auto found = document.find(key);
    return found == document.end() ? none : *found;
}

// What one signed document allows: its file entries (a manifest's or delta list's files, a
// route's normal files and single-file components) and its removals.
void add_allowed(const Json& document, std::set<FileKey>& files, std::set<std::string>& removed) {
    if (!document.is_object()) return;
    for (const ReleaseFile& file : validate_release_file_items(member(document, "files"))) {
        files.insert(key_of(file));
    }
    if (document.contains("normal_files") || document.contains("component_updates")) {
        const UpdateRoute route = load_update_route(document);
        for (const ReleaseFile& file : route.normal_files) files.insert(key_of(file));
        for (const ComponentUpdate& component : route.component_updates) {
            if (component.type == "file") files.insert(key_of(component.file));
        }
    }
    for (const std::string& path : validate_removed_paths(member(document, "removed_files"))) {
        removed.insert(path);
    }
}

}  // namespace

FetchJson FetchRecord::recording(FetchJson fetch) {
    return [fetch = std::move(fetch), fetched = fetched_](const std::string& address) {
        Json document = fetch(address);
        (*fetched)[address] = document;
        return document;
    };
}

Json FetchRecord::signed_documents() const {
    Json documents = Json::array();
    for (const auto& [address, document] : *fetched_) {
        const auto signature = fetched_->find(signature_address(address));
        if (signature == fetched_->end()) continue;
        documents.push_back(
            Json{{"address", address}, {"document", document}, {"signature", signature->second}});
    }
    return documents;
}

void write_signed_documents(const fs::path& staging_dir, const Json& documents) {
    save_manifest(staging_dir / core::path_from_utf8(SIGNED_DOCUMENTS_NAME),
                  Json{{"format", 1}, {"documents", documents}});
}

void check_staged_update_is_signed(const fs::path& staging_dir, const Json& staged_manifest,
                                   const ReleaseKeys& keys) {
    const fs::path kept = staging_dir / core::path_from_utf8(SIGNED_DOCUMENTS_NAME);
    if (!fs::is_regular_file(fs::symlink_status(kept))) {
        throw UpdateApplyError("暂存的更新缺少发布签名，已拒绝：" +
                               core::path_to_utf8(staging_dir));
    }
    const Json kept_documents = load_manifest(kept);
    const Json& documents = member(kept_documents, "documents");
    if (!documents.is_array()) throw UpdateApplyError(NOT_SIGNED + core::path_to_utf8(kept));
    std::set<FileKey> files;
    std::set<std::string> removed;
    for (const Json& entry : documents) {
        const std::string address = entry.is_object() && entry.value("address", Json()).is_string()
                                        ? entry["address"].get<std::string>()
                                        : "";
        try {
            check_release_signature(member(entry, "document"), member(entry, "signature"), keys,
                                    address);
        } catch (const UpdatePreparationError& error) {
            throw UpdateApplyError(error.what());
        }
        add_allowed(entry["document"], files, removed);
    }
    for (const ReleaseFile& file : validate_manifest(staged_manifest)) {
        if (!files.contains(key_of(file))) throw UpdateApplyError(NOT_SIGNED + file.path);
    }
    for (const std::string& path :
         validate_removed_paths(member(staged_manifest, "removed_files"))) {
        if (!removed.contains(path)) throw UpdateApplyError(NOT_SIGNED + path);
    }
}

}  // namespace kestrova::update
