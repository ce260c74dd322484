#pragma once

#include <string>
#include <string_view>

// HTML-form encoding of query keys and values, as the service and the support links read them.
namespace kestrova::core {

// Letters, digits and "_.-~" stay, a space becomes "+", every other byte of the UTF-8 text "%XX".
std::string form_encode(std::string_view text);

}  // namespace kestrova::core
