#pragma once

// Where a bundle of trusted roots other than the system's comes from; apart from the libcurl
// setup itself, so that whoever only names it (tests pointing it at their own authority) needs no
// libcurl headers.
namespace kestrova::net {

// The environment variable naming a PEM bundle of trusted roots used instead of the system's
// (libcurl itself ignores it; tests point it at their own certificate authority).
inline constexpr const char* CA_BUNDLE_ENVIRONMENT_VARIABLE = "SSL_CERT_FILE";

}  // namespace kestrova::net
