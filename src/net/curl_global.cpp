#include "net/curl_global.h"

#include <mutex>

namespace kestrova::net {

void ensure_curl_initialised() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CURLcode trust_certificates(CURL* curl, const std::optional<std::string>& ca_bundle) {
    CURLcode code = curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    if (code == CURLE_OK) code = curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (code != CURLE_OK) return code;
    if (ca_bundle && !ca_bundle->empty())
        return curl_easy_setopt(curl, CURLOPT_CAINFO, ca_bundle->c_str());
#ifdef _WIN32
    return curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#else
    return CURLE_OK;
#endif
}

}  // namespace kestrova::net
