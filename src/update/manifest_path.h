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

// A path that never belongs to a release: user data, markers, logs, temporary files and our build
// by-products (see the lists in the source). Names are compared without regard to ASCII case,
// because on Windows "Client.db" is the user's database too.
bool is_excluded_release_path(std::string_view path);

// The path in quotes as error messages show it: single quotes, or double quotes when the path holds
// a single quote and no double quote; backslashes, the quote and control characters escaped.
std::string quoted_path(std::string_view path);

}  // namespace kestrova::update
