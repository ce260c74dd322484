#pragma once

// The install and staging folders of one application test, and a disk that fails where told.
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/paths.h"
#include "support/release_shelf.h"
#include "support/temp_dir.h"
#include "update/apply_update.h"
#include "update/manifest.h"
#include "update/sha256_file.h"

namespace kestrova::update::apply_testing {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

class FixedClock final : public core::Clock {
  public:
    core::TimePoint now() const override { return core::TimePoint(std::chrono::hours(500000)); }
    void sleep_for(std::chrono::milliseconds) override {}
};

// The real disk, except that the copy or removal whose target matches fails.
class FailingDisk final : public UpdateFileSystem {
  public:
    std::function<bool(const fs::path& target)> fail_copy_to = [](const fs::path&) {
        return false;
    };
    std::function<bool(const fs::path& target)> fail_remove_of = [](const fs::path&) {
        return false;
    };

    void copy_file(const fs::path& source, const fs::path& target,
                   std::string_view expected_sha256) override {
        if (fail_copy_to(target))
            throw fs::filesystem_error("injected copy failure", target,
                                       std::make_error_code(std::errc::io_error));
        UpdateFileSystem::copy_file(source, target, expected_sha256);
    }
    void remove_file(const fs::path& target) override {
        if (fail_remove_of(target))
            throw fs::filesystem_error("injected remove failure", target,
                                       std::make_error_code(std::errc::permission_denied));
        UpdateFileSystem::remove_file(target);
    }
};

// The paths whose bytes differ, or that only one side has (a readable failure for binary files).
inline std::vector<std::string> differing_files(const std::map<std::string, std::string>& left,
                                                const std::map<std::string, std::string>& right) {
    std::vector<std::string> paths;
    for (const auto& [path, bytes] : left) {
        const auto other = right.find(path);
        if (other == right.end() || other->second != bytes) paths.push_back(path);
    }
    for (const auto& [path, bytes] : right) {
        if (!left.contains(path)) paths.push_back(path);
    }
    return paths;
}

class ApplyUpdate : public ::testing::Test {
  public:
    test::TempDir root;
    fs::path install = root / "install";
    fs::path staging = root / "staging";
    fs::path manifest_path = staging / "manifest.json";
    std::vector<ReleaseFile> files;
    std::vector<std::string> removed;
    FixedClock clock;
    FailingDisk disk;

    void SetUp() override {
        fs::create_directories(install);
        fs::create_directories(staging);
    }

    void stage(const std::string& path, const std::string& bytes) {
        write_file(staging / core::path_from_utf8(path), bytes);
        files.push_back({path, sha256_file(staging / core::path_from_utf8(path)),
                         static_cast<std::int64_t>(bytes.size()), ""});
    }

    // The staged manifest's text instead of the one made of files and removed.
    std::string manifest_override;

    ApplyResult apply() {
        if (manifest_override.empty()) {
            Json manifest = manifest_to_dict("0.2.76", files);
            manifest["removed_files"] = removed;
            save_manifest(manifest_path, manifest);
        } else {
            write_file(manifest_path, manifest_override);
        }
        return apply_update_from_staging(install, staging, manifest_path, std::nullopt,
                                         ApplyServices{&clock, &disk});
    }

    std::string apply_error() {
        try {
            apply();
        } catch (const std::exception& error) {
            return error.what();
        }
        return "<no error>";
    }

    fs::path backup_dir() const {
        const std::time_t time = std::chrono::system_clock::to_time_t(clock.now());
        char name[32];
        std::strftime(name, sizeof name, "%Y%m%d-%H%M%S", std::localtime(&time));
        return fs::weakly_canonical(install) / BACKUP_DIR_NAME / name;
    }
};

}  // namespace kestrova::update::apply_testing
