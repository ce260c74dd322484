#pragma once

#include <string>
#include <vector>

#include "update/release_file.h"
#include "update/update_fetch.h"

// Turning the service's route index into the file list of one update.
namespace kestrova::update {

// The update route document for the installed version, fetched from its route_url. Fails with
// UpdatePreparationError: "更新路线表格式不正确", the too-old message naming the index's
// support_url (the support site when it names none), or "更新路线缺少下载地址".
Json route_for_current_version(const Json& routes_index, const std::string& current_version,
                               const FetchJson& fetch = fetch_json_with(METADATA_TIMEOUT));

// The address of the installed version's own full manifest as its route index entry names it
// ("manifest_url", trimmed); empty when the index names none.
std::string release_manifest_url(const Json& routes_index, const std::string& version);

struct RouteFiles {
    std::vector<ReleaseFile> files;    // sorted by path; a path named twice keeps the last entry
    std::vector<std::string> removed;  // distinct, sorted
};

// The route's normal files and removals plus, in order, each component's: a "file" component's
// one entry, a "dir" component's delta list (fetched). Paths that differ only in case across the
// lists are refused.
RouteFiles expand_route_files(const Json& route,
                              const FetchJson& fetch = fetch_json_with(METADATA_TIMEOUT));

}  // namespace kestrova::update
