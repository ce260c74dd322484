#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "net/http_session.h"
#include "update/release_file.h"

// Update metadata and files from the addresses the service announces. Only https addresses are
// accepted (plain http only on 127.0.0.1, for the sandboxes); the requests carry no credentials,
// so checked redirects (to a download host) are followed.
namespace kestrova::update {

inline constexpr std::chrono::seconds METADATA_TIMEOUT{30};
inline constexpr std::chrono::seconds DOWNLOAD_TIMEOUT{120};
inline constexpr std::size_t DOWNLOAD_CHUNK = 1048576;
// Manifests of thousands of files stay far below this; a larger answer is refused.
inline constexpr std::size_t MAX_METADATA_BYTES = std::size_t{64} * 1024 * 1024;
// The suffix of a download in progress, beside its final name.
inline constexpr std::string_view DOWNLOAD_SUFFIX = ".download";

// The time-outs bound connecting and every stall: a transfer fails when no byte arrives for that
// long.
struct UpdateTimeouts {
    std::chrono::seconds metadata = METADATA_TIMEOUT;
    std::chrono::seconds download = DOWNLOAD_TIMEOUT;
};

// Beyond the stall bound: a transfer that trickles is ended too. Fewer bytes than
// minimum_bytes_per_second × speed_window in any window fail it, and none runs past its deadline:
// deadline_base for metadata, deadline_base plus the file's size at deadline_bytes_per_second
// for a file.
struct TransferFloor {
    std::size_t minimum_bytes_per_second = 1024;
    std::chrono::seconds speed_window{30};
    std::chrono::seconds deadline_base{120};
    std::size_t deadline_bytes_per_second = 16 * 1024;
};

// The deadline of a file download of that size (negative: unknown, the base alone).
std::chrono::seconds download_deadline(std::int64_t expected_size, const TransferFloor& floor);

struct DownloadWatch {
    // The size the file must have; a longer answer is cut off at once (a truncated one fails the
    // digest). Negative: unknown.
    std::int64_t expected_size = -1;
    // Called with the bytes received so far of this file, after each chunk.
    std::function<void(std::int64_t)> on_bytes;
};

// Update transfers that share their connections: the files of one update from one host go over
// one connection instead of opening one each. One transfer at a time.
class UpdateFetcher {
  public:
    explicit UpdateFetcher(TransferFloor floor = {});

    // GETs the address and parses the answer as JSON (nesting bounded). Any failure is an
    // UpdatePreparationError "更新元数据下载失败：" followed by the cause.
    Json fetch_json(const std::string& url, std::chrono::seconds timeout = METADATA_TIMEOUT);

    // Streams the address into "<destination>.download" (created afresh, the digest computed on
    // the way) and renames it over the destination, so a destination is never left half-written.
    // Failures: "更新文件下载失败：" + address + "（cause）" for an address that is not https, the
    // network, an HTTP error status, a stall, a trickle or the deadline; "更新文件校验失败：" +
    // address when the digest differs (the temporary file is removed).
    void download_file(const std::string& url, const std::filesystem::path& destination,
                       std::string_view expected_sha256 = "",
                       std::chrono::seconds timeout = DOWNLOAD_TIMEOUT,
                       const DownloadWatch& watch = {});

    // Connections opened so far (for the tests and benchmarks of connection reuse).
    long connections_opened() const { return session_.connections_opened(); }

  private:
    TransferFloor floor_;
    net::HttpSession session_;
};

// One-off transfers, each on a connection of its own.
Json fetch_json(const std::string& url, std::chrono::seconds timeout = METADATA_TIMEOUT);
void download_file(const std::string& url, const std::filesystem::path& destination,
                   std::string_view expected_sha256 = "",
                   std::chrono::seconds timeout = DOWNLOAD_TIMEOUT,
                   const DownloadWatch& watch = {});

// Metadata fetching as the route expansion and the update description take it, so tests and the
// wizard can bound its time-out. The fetches of one such function share their connections.
using FetchJson = std::function<Json(const std::string& url)>;
FetchJson fetch_json_with(std::chrono::seconds timeout);

}  // namespace kestrova::update
