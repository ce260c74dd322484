#pragma once

#include <cstddef>
#include <string_view>

#include "update/release_file.h"

// Reading the JSON documents of the update system (manifests, routes, delta lists, the route index,
// runtime metadata, the apply journal), which may come from the network or a damaged file.
namespace kestrova::update {

// No document of the update system nests deeper than a handful of levels; anything deeper is
// refused before it is parsed, so a hostile document cannot exhaust the stack.
inline constexpr std::size_t MAX_JSON_NESTING = 32;

// Parses the text; fails with ManifestValidationError naming `what` when the text is not JSON,
// holds a number out of a double's range, or nests deeper than MAX_JSON_NESTING. No exception of
// the JSON library leaves it.
Json parse_json_document(std::string_view text, std::string_view what);

}  // namespace kestrova::update
