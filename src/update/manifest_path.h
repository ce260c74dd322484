#pragma once

#include <string>
#include <string_view>

// The relative "/"-separated paths that manifests, routes and delta lists name.
namespace kestrova::update {

// "\" becomes "/", repeated "/" collapse, "." components and leading or trailing "/" go;
// ".." components stay so that validation can refuse them.
std::string normalize_manifest_path(std::string_view path);

// A normalised path is unsafe when empty, when a component is "..", when absolute, or when it
// names a drive ("C:", "C:x").
bool is_unsafe_manifest_path(std::string_view normalized);

// The path of a manifest, route or delta list normalised, or a ManifestValidationError of
// `refusal` followed by the quoted path. Refused are: text that names an absolute path ("/opt/x",
// "\\\\server\\share") or holds a control character (NUL included: the rest would be cut
// off when the path reaches the file system), shown as given; and normalised paths that are
// unsafe, shown normalised.
std::string checked_manifest_path(std::string_view path, std::string_view refusal);

// A path that never belongs to a release: user data, markers, logs, temporary files and our build
// by-products (see the lists in the source). Names are compared without regard to ASCII case,
// because on Windows "Client.db" is the user's database too.
bool is_excluded_release_path(std::string_view path);

// The path in quotes as error messages show it: single quotes, or double quotes when the path holds
// a single quote and no double quote; backslashes, the quote and control characters escaped.
std::string quoted_path(std::string_view path);

}  // namespace kestrova::update
