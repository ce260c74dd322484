#include "update/install_verification.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "core/paths.h"
#include "crypto/sha256.h"
#include "update/manifest.h"
#include "update/safe_files.h"
#include "update/updater_runtime.h"

namespace kestrova::update {
namespace {

namespace fs = std::filesystem;
using Seconds = std::chrono::duration<double>;

constexpr auto PAUSE_STEP = std::chrono::seconds(1);
constexpr double MAX_PACING_SLEEP_SECONDS = 0.25;

bool is_key_file(const std::string& path) {
    if (path == CLIENT_EXE_NAME || is_updater_file(path) || path == UPDATER_SCRIPT_NAME) {
        return true;
    }
    for (const std::string_view name : RUNTIME_KEY_FILES) {
        if (path == std::string(INTERNAL_DIR_NAME) + "/" + std::string(name)) return true;
    }
    return false;
}

// The read rate of one verification: a window that starts with 0 bytes and is begun again once a
// second old, carried on from file to file.
class Throttle {
  public:
    Throttle(const VerificationOptions& options, Pacer& pacer)
        : options_(options),
          pacer_(pacer),
          rate_(static_cast<double>(std::max<std::int64_t>(1, options.bytes_per_second))),
          window_start_(pacer.now()) {}

    void wait_while_paused() {
        while (options_.pause && options_.pause()) pacer_.sleep_for(PAUSE_STEP);
    }

    void count(std::size_t bytes) {
        window_bytes_ += static_cast<double>(bytes);
        const double elapsed = std::max(0.001, Seconds(pacer_.now() - window_start_).count());
        if (window_bytes_ / elapsed > rate_) {
            const double ahead =
                std::min(MAX_PACING_SLEEP_SECONDS, window_bytes_ / rate_ - elapsed);
            pacer_.sleep_for(
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(Seconds(ahead)));
        }
        if (elapsed >= 1.0) {
            window_start_ = pacer_.now();
            window_bytes_ = 0;
        }
    }

  private:
    const VerificationOptions& options_;
    Pacer& pacer_;
    double rate_;
    std::chrono::steady_clock::time_point window_start_;
    double window_bytes_ = 0;
};

std::string paced_sha256(const fs::path& path, Throttle& throttle, std::size_t chunk_size) {
    const FileHandle file = open_file(path, "rb");
    crypto::Sha256Stream digest;
    std::vector<unsigned char> chunk(chunk_size);
    while (true) {
        const std::size_t count = std::fread(chunk.data(), 1, chunk.size(), file.get());
        if (count > 0) {
            throttle.wait_while_paused();
            throttle.count(count);
            digest.update(chunk.data(), count);
        }
        if (count < chunk.size()) {
            if (std::ferror(file.get())) {
                throw fs::filesystem_error("cannot read file for verification", path,
                                           std::make_error_code(std::errc::io_error));
            }
            break;
        }
    }
    return digest.finish_hex();
}

}  // namespace

std::chrono::steady_clock::time_point SteadyPacer::now() const {
    return std::chrono::steady_clock::now();
}

void SteadyPacer::sleep_for(std::chrono::steady_clock::duration duration) {
    std::this_thread::sleep_for(duration);
}

std::vector<ReleaseFile> verification_order(std::vector<ReleaseFile> files) {
    std::stable_sort(files.begin(), files.end(), [](const ReleaseFile& a, const ReleaseFile& b) {
        const bool a_key = is_key_file(a.path);
        const bool b_key = is_key_file(b.path);
        if (a_key != b_key) return a_key;
        return a.path < b.path;
    });
    return files;
}

std::vector<VerificationFinding> verify_manifest_files(const fs::path& install_dir,
                                                       const Json& manifest,
                                                       const VerificationOptions& options) {
    const std::vector<ReleaseFile> files = verification_order(validate_manifest(manifest));
    SteadyPacer steady;
    Pacer& pacer = options.pacer != nullptr ? *options.pacer : steady;
    Throttle throttle(options, pacer);
    const std::size_t chunk_size = std::max(MIN_VERIFY_CHUNK_SIZE, options.chunk_size);
    std::vector<VerificationFinding> findings;
    for (const ReleaseFile& file : files) {
        throttle.wait_while_paused();
        const fs::path local = install_dir / core::path_from_utf8(file.path);
        std::error_code error;
        if (!fs::is_regular_file(local, error)) {
            findings.push_back({file.path, "missing"});
        } else if (fs::file_size(local, error) != static_cast<std::uintmax_t>(file.size)) {
            findings.push_back({file.path, "size_mismatch"});
        } else if (paced_sha256(local, throttle, chunk_size) != file.sha256) {
            findings.push_back({file.path, "sha256_mismatch"});
        }
    }
    return findings;
}

std::string findings_json(const std::vector<VerificationFinding>& findings, std::size_t limit) {
    Json list = Json::array();
    for (std::size_t i = 0; i < findings.size() && i < limit; ++i) {
        list.push_back(Json{{"path", findings[i].path}, {"reason", findings[i].reason}});
    }
    return list.dump(-1, ' ', false);
}

}  // namespace kestrova::update
