#pragma once

#include <cstddef>
#include <string>

// A public file (support's QR image) fetched from an address the service gave, without any
// credentials.
namespace kestrova::api {

// GETs the address, following checked redirects, and answers at most max_bytes of the body: a
// longer one is cut there (the caller tells a cut one by its size). An HTTP error status and a
// network failure are a MerchantClientApiError.
std::string download_public_file(const std::string& url, std::size_t max_bytes,
                                 int timeout_seconds);

}  // namespace kestrova::api
