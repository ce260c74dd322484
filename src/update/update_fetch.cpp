#include "update/update_fetch.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

#include "core/environment.h"
#include "core/paths.h"
#include "core/text.h"
#include "crypto/sha256.h"
#include "update/json_document.h"
#include "update/safe_files.h"
#include "update/update_error.h"

namespace kestrova::update {
namespace {

namespace fs = std::filesystem;

// The environment variable naming a PEM bundle of trusted roots used instead of the system's
// (how tests trust their own certificate authority), as for the service's own calls.
constexpr const char* CA_BUNDLE_VARIABLE = "SSL_CERT_FILE";
constexpr long MAX_REDIRECTS = 5;

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// A transfer failure in words for the user's message: the time-out said plainly, other causes as
// libcurl reports them.
class TransferError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Where a transfer's body goes, chunk by chunk.
class BodySink {
  public:
    virtual ~BodySink() = default;
    // False stops the transfer.
    virtual bool accept(const char* data, std::size_t size) = 0;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
    const std::size_t length = size * count;
    return static_cast<BodySink*>(user)->accept(data, length) ? length : 0;
}

// One GET on a fresh handle: the options every update transfer shares.
class Transfer {
  public:
    Transfer(const std::string& url, std::chrono::seconds timeout, BodySink& sink)
        : handle_(curl_easy_init()),
          timeout_(timeout.count() > 0 ? static_cast<long>(timeout.count()) : 1L) {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        if (!handle_) throw TransferError("cannot create an HTTP handle");
        set(CURLOPT_URL, url.c_str());
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_ERRORBUFFER, error_buffer_);
        set(CURLOPT_HTTPGET, 1L);
        set(CURLOPT_FAILONERROR, 1L);
        set(CURLOPT_BUFFERSIZE, static_cast<long>(DOWNLOAD_CHUNK));
        set(CURLOPT_WRITEFUNCTION, write_body);
        set(CURLOPT_WRITEDATA, static_cast<BodySink*>(&sink));
        set(CURLOPT_CONNECTTIMEOUT, timeout_);
        stall_.limit = std::chrono::seconds(timeout_);
        set(CURLOPT_XFERINFOFUNCTION, watch_stall);
        set(CURLOPT_XFERINFODATA, &stall_);
        set(CURLOPT_NOPROGRESS, 0L);
        set(CURLOPT_FOLLOWLOCATION, 1L);
        set(CURLOPT_MAXREDIRS, MAX_REDIRECTS);
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        // The local sandbox and a local mirror are never reached through a proxy.
        set(CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
        ca_bundle_ = core::environment_value(CA_BUNDLE_VARIABLE).value_or("");
        if (!ca_bundle_.empty()) {
            set(CURLOPT_CAINFO, ca_bundle_.c_str());
        } else {
#ifdef _WIN32
            set(CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
        }
    }

    template <class Value>
    void set(CURLoption option, Value value) {
        if (curl_easy_setopt(handle_.get(), option, value) != CURLE_OK) {
            throw TransferError("cannot set up the HTTP transfer");
        }
    }

    // Runs the transfer; throws TransferError with the cause.
    void perform() {
        const CURLcode result = curl_easy_perform(handle_.get());
        if (result == CURLE_OK) return;
        if (result == CURLE_OPERATION_TIMEDOUT || stall_.expired) {
            throw TransferError(std::to_string(timeout_) + " 秒内没有收到数据，连接超时");
        }
        std::string cause = curl_easy_strerror(result);
        std::string detail(error_buffer_);
        while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) {
            detail.pop_back();
        }
        if (!detail.empty() && detail != cause) cause += " (" + detail + ")";
        throw TransferError(cause);
    }

  private:
    // No byte for the whole time-out, from the start or since the last one: the transfer stalled.
    struct StallWatch {
        std::chrono::steady_clock::duration limit{};
        std::chrono::steady_clock::time_point last_progress = std::chrono::steady_clock::now();
        curl_off_t received = 0;
        bool expired = false;
    };

    static int watch_stall(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
        auto* watch = static_cast<StallWatch*>(user);
        const auto now = std::chrono::steady_clock::now();
        if (received != watch->received) {
            watch->received = received;
            watch->last_progress = now;
        } else if (now - watch->last_progress >= watch->limit) {
            watch->expired = true;
            return 1;  // makes libcurl abort the transfer
        }
        return 0;
    }

    std::unique_ptr<CURL, CurlDeleter> handle_;
    long timeout_;
    StallWatch stall_;
    char error_buffer_[CURL_ERROR_SIZE] = {};
    std::string ca_bundle_;
};

// The answer held in memory, up to the metadata bound.
struct MemorySink final : BodySink {
    std::string body;
    bool oversized = false;

    bool accept(const char* data, std::size_t size) override {
        if (body.size() + size > MAX_METADATA_BYTES) {
            oversized = true;
            return false;
        }
        body.append(data, size);
        return true;
    }
};

// The answer streamed into a file and its digest, up to the size the manifest gives.
struct FileSink final : BodySink {
    std::FILE* file = nullptr;
    crypto::Sha256Stream digest;
    std::int64_t received = 0;
    const DownloadWatch* watch = nullptr;
    bool oversized = false;
    bool write_failed = false;

    bool accept(const char* data, std::size_t size) override {
        const auto total = received + static_cast<std::int64_t>(size);
        if (watch->expected_size >= 0 && total > watch->expected_size) {
            oversized = true;
            return false;
        }
        if (std::fwrite(data, 1, size, file) != size) {
            write_failed = true;
            return false;
        }
        digest.update(data, size);
        received = total;
        if (watch->on_bytes) watch->on_bytes(total);
        return true;
    }
};

}  // namespace

Json fetch_json(const std::string& url, std::chrono::seconds timeout) {
    MemorySink sink;
    try {
        Transfer transfer(url, timeout, sink);
        try {
            transfer.perform();
        } catch (const TransferError&) {
            if (!sink.oversized) throw;
            throw TransferError("reply larger than " + std::to_string(MAX_METADATA_BYTES) +
                                " bytes refused");
        }
        return parse_json_document(sink.body, url);
    } catch (const std::exception& error) {
        throw UpdatePreparationError(std::string("更新元数据下载失败：") + error.what());
    }
}

FetchJson fetch_json_with(std::chrono::seconds timeout) {
    return [timeout](const std::string& url) { return fetch_json(url, timeout); };
}

void download_file(const std::string& url, const fs::path& destination,
                   std::string_view expected_sha256, std::chrono::seconds timeout,
                   const DownloadWatch& watch) {
    fs::create_directories(destination.parent_path());
    fs::path temporary = destination;
    temporary += core::path_from_utf8(DOWNLOAD_SUFFIX);
    FileSink sink;
    sink.watch = &watch;
    {
        const FileHandle file = create_new_file(temporary);
        sink.file = file.get();
        try {
            Transfer transfer(url, timeout, sink);
            transfer.perform();
        } catch (const TransferError& error) {
            std::string cause = error.what();
            if (sink.oversized) cause = "文件比更新清单记载的大";
            if (sink.write_failed) cause = "无法写入 " + core::path_to_utf8(temporary);
            throw UpdatePreparationError("更新文件下载失败：" + url + "（" + cause + "）");
        }
    }
    const std::string expected = core::to_lower_ascii(core::trim(expected_sha256));
    if (!expected.empty() && sink.digest.finish_hex() != expected) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw UpdatePreparationError("更新文件校验失败：" + url);
    }
    fs::rename(temporary, destination);
}

}  // namespace kestrova::update
