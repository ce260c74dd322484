#include "support/http_client.h"

#include <curl/curl.h>

#include <stdexcept>

namespace kestrova::test {
namespace {

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

}  // namespace

HttpReply http_request(const std::string& method, const std::string& url, const std::string& body) {
    CURL* curl = curl_easy_init();
    if (curl == nullptr) throw std::runtime_error("curl_easy_init failed");
    HttpReply reply;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    if (method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK) throw std::runtime_error(url + ": " + curl_easy_strerror(code));
    return reply;
}

nlohmann::json sandbox_control(const std::string& method, const std::string& url,
                               const nlohmann::json& body) {
    const auto reply = http_request(method, url, body.is_null() ? "" : body.dump());
    if (reply.status != 200) {
        throw std::runtime_error("sandbox control " + url + " answered " +
                                 std::to_string(reply.status) + ": " + reply.body);
    }
    return nlohmann::json::parse(reply.body);
}

}  // namespace kestrova::test
