#include "update/update_fetch.h"

#include <cstdio>
#include <memory>

#include "core/paths.h"
#include "core/text.h"
#include "crypto/sha256.h"
#include "net/address_rules.h"
#include "update/json_document.h"
#include "update/safe_files.h"
#include "update/update_error.h"

namespace kestrova::update {
namespace {

namespace fs = std::filesystem;

constexpr const char* INSECURE_ADDRESS = "只接受 HTTPS 地址";

// A transfer failure in words for the user's message: time-outs said plainly, other causes as
// the transport reports them.
std::string cause_of(const net::HttpNetworkError& error, const net::HttpRequest& request) {
    switch (error.failure()) {
        case net::HttpFailure::stalled:
            return std::to_string(
                       std::chrono::duration_cast<std::chrono::seconds>(request.timeout).count()) +
                   " 秒内没有收到数据，连接超时";
        case net::HttpFailure::too_slow:
            return "下载速度持续低于每秒 " + std::to_string(request.minimum_bytes_per_second) +
                   " 字节，已中止";
        case net::HttpFailure::deadline:
            return "超过 " +
                   std::to_string(
                       std::chrono::duration_cast<std::chrono::seconds>(request.deadline).count()) +
                   " 秒仍未完成，已中止";
        default:
            return error.what();
    }
}

net::HttpRequest update_request(const std::string& url, std::chrono::seconds timeout,
                                const TransferFloor& floor) {
    net::HttpRequest request;
    request.url = url;
    request.timeout = timeout.count() > 0 ? timeout : std::chrono::seconds(1);
    request.deadline = floor.deadline_base;
    request.minimum_bytes_per_second = floor.minimum_bytes_per_second;
    request.minimum_speed_window = floor.speed_window;
    request.follow_redirects = true;
    request.max_reply_bytes = MAX_METADATA_BYTES;
    request.receive_buffer_bytes = static_cast<long>(DOWNLOAD_CHUNK);
    return request;
}

// The answer streamed into a file and its digest, up to the size the manifest gives.
struct FileSink {
    std::FILE* file = nullptr;
    crypto::Sha256Stream digest;
    std::int64_t received = 0;
    const DownloadWatch* watch = nullptr;
    bool oversized = false;
    bool write_failed = false;

    bool accept(std::string_view chunk) {
        const auto total = received + static_cast<std::int64_t>(chunk.size());
        if (watch->expected_size >= 0 && total > watch->expected_size) {
            oversized = true;
            return false;
        }
        if (std::fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size()) {
            write_failed = true;
            return false;
        }
        digest.update(chunk.data(), chunk.size());
        received = total;
        if (watch->on_bytes) watch->on_bytes(total);
        return true;
    }
};

}  // namespace

std::chrono::seconds download_deadline(std::int64_t expected_size, const TransferFloor& floor) {
    if (expected_size <= 0 || floor.deadline_bytes_per_second == 0) return floor.deadline_base;
    const auto rate = static_cast<std::int64_t>(floor.deadline_bytes_per_second);
    return floor.deadline_base + std::chrono::seconds((expected_size + rate - 1) / rate);
}

UpdateFetcher::UpdateFetcher(TransferFloor floor) : floor_(floor) {}

Json UpdateFetcher::fetch_json(const std::string& url, std::chrono::seconds timeout) {
    const std::string prefix = "更新元数据下载失败：";
    if (!net::is_secure_address(url))
        throw UpdatePreparationError(prefix + INSECURE_ADDRESS + "：" + url);
    const net::HttpRequest request = update_request(url, timeout, floor_);
    net::HttpReply reply;
    try {
        reply = session_.perform(request);
    } catch (const net::HttpNetworkError& error) {
        throw UpdatePreparationError(prefix + cause_of(error, request));
    }
    if (reply.status < 200 || reply.status >= 300)
        throw UpdatePreparationError(prefix + "HTTP " + std::to_string(reply.status) + "：" + url);
    try {
        return parse_json_document(reply.body, url);
    } catch (const std::exception& error) {
        throw UpdatePreparationError(prefix + error.what());
    }
}

void UpdateFetcher::download_file(const std::string& url, const fs::path& destination,
                                  std::string_view expected_sha256, std::chrono::seconds timeout,
                                  const DownloadWatch& watch) {
    const auto failure = [&url](const std::string& cause) {
        return UpdatePreparationError("更新文件下载失败：" + url + "（" + cause + "）");
    };
    if (!net::is_secure_address(url)) throw failure(INSECURE_ADDRESS);
    fs::create_directories(destination.parent_path());
    fs::path temporary = destination;
    temporary += core::path_from_utf8(DOWNLOAD_SUFFIX);
    FileSink sink;
    sink.watch = &watch;
    net::HttpRequest request = update_request(url, timeout, floor_);
    request.deadline = download_deadline(watch.expected_size, floor_);
    request.body_sink = [&sink](std::string_view chunk) { return sink.accept(chunk); };
    {
        const FileHandle file = create_new_file(temporary);
        sink.file = file.get();
        net::HttpReply reply;
        try {
            reply = session_.perform(request);
        } catch (const net::HttpNetworkError& error) {
            if (sink.oversized) throw failure("文件比更新清单记载的大");
            if (sink.write_failed) throw failure("无法写入 " + core::path_to_utf8(temporary));
            throw failure(cause_of(error, request));
        }
        if (reply.status < 200 || reply.status >= 300)
            throw failure("HTTP " + std::to_string(reply.status));
    }
    const std::string expected = core::to_lower_ascii(core::trim(expected_sha256));
    if (!expected.empty() && sink.digest.finish_hex() != expected) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw UpdatePreparationError("更新文件校验失败：" + url);
    }
    fs::rename(temporary, destination);
}

Json fetch_json(const std::string& url, std::chrono::seconds timeout) {
    return UpdateFetcher().fetch_json(url, timeout);
}

void download_file(const std::string& url, const fs::path& destination,
                   std::string_view expected_sha256, std::chrono::seconds timeout,
                   const DownloadWatch& watch) {
    UpdateFetcher().download_file(url, destination, expected_sha256, timeout, watch);
}

FetchJson fetch_json_with(std::chrono::seconds timeout) {
    auto fetcher = std::make_shared<UpdateFetcher>();
    return [fetcher, timeout](const std::string& url) { return fetcher->fetch_json(url, timeout); };
}

}  // namespace kestrova::update
