#pragma once

#include <optional>
#include <string>

#include <curl/curl.h>

#include "net/ca_bundle.h"

// What every libcurl user of the client shares: the one global initialisation and the one way
// certificates are trusted.
namespace kestrova::net {

// curl_global_init, once per process, before the first handle is made.
void ensure_curl_initialised();

// Verifies the peer and its host name against the bundle when one is given, else against the
// system's roots (the Windows certificate store on Windows). The first failing option's code.
CURLcode trust_certificates(CURL* curl, const std::optional<std::string>& ca_bundle);

}  // namespace kestrova::net
