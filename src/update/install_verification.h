#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "update/release_file.h"

// Checking an installation against its release's full manifest in the background, at a bounded
// read rate so that it never competes with the client's own work.
namespace kestrova::update {

inline constexpr std::int64_t VERIFY_BYTES_PER_SECOND = 31457280;  // 30 MiB/s
inline constexpr std::size_t VERIFY_CHUNK_SIZE = 2097152;          // 2 MiB
inline constexpr std::size_t MIN_VERIFY_CHUNK_SIZE = 65536;

struct VerificationFinding {
    std::string path;
    std::string reason;  // "missing", "size_mismatch" or "sha256_mismatch"

    bool operator==(const VerificationFinding&) const = default;
};

// Time and sleeping for the pacing, behind an interface so that tests run it at full speed.
class Pacer {
  public:
    virtual ~Pacer() = default;
    virtual std::chrono::steady_clock::time_point now() const = 0;
    virtual void sleep_for(std::chrono::steady_clock::duration duration) = 0;
};

class SteadyPacer final : public Pacer {
  public:
    std::chrono::steady_clock::time_point now() const override;
    void sleep_for(std::chrono::steady_clock::duration duration) override;
};

// True while the verification must wait (an update is being forced, invoices are being issued);
// asked from the verification's thread.
using PauseCallback = std::function<bool()>;

struct VerificationOptions {
    PauseCallback pause;
    std::int64_t bytes_per_second = VERIFY_BYTES_PER_SECOND;
    std::size_t chunk_size = VERIFY_CHUNK_SIZE;
    Pacer* pacer = nullptr;  // a SteadyPacer when null
};

// The manifest's files in the order checked: the client, the wizard, its script and the runtime's
// key files first, then the others, each group by path.
std::vector<ReleaseFile> verification_order(std::vector<ReleaseFile> files);

// The findings in the order found. A manifest that does not validate fails with
// ManifestValidationError; an unreadable file fails with std::filesystem::filesystem_error.
std::vector<VerificationFinding> verify_manifest_files(const std::filesystem::path& install_dir,
                                                       const Json& manifest,
                                                       const VerificationOptions& options = {});

// The findings as the settings keep them: a JSON list of {"path", "reason"}, non-ASCII unescaped.
std::string findings_json(const std::vector<VerificationFinding>& findings, std::size_t limit);

}  // namespace kestrova::update
