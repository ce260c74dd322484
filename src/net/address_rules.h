#pragma once

#include <string_view>

// Which addresses a transfer may go to when the address comes from elsewhere (a redirect, an
// update announcement): the encrypted web, and plain HTTP only on this machine (the sandboxes).
namespace kestrova::net {

// An https:// address with a host, or an http:// one whose host is 127.0.0.1.
bool is_secure_address(std::string_view url);

// Whether a redirect from one address may be followed to the other: to https from anywhere, to
// plain http only from plain http on 127.0.0.1 to 127.0.0.1.
bool redirect_allowed(std::string_view from, std::string_view to);

}  // namespace kestrova::net
