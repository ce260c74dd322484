#include "update/apply_update.h"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/chrono.h>
#include <spdlog/spdlog.h>

#include "core/paths.h"
#include "update/manifest.h"
#include "update/path_text.h"
#include "update/release_file.h"
#include "update/sha256_file.h"

namespace kestrova::update {
namespace {

namespace fs = std::filesystem;

fs::path resolve(const fs::path& path) { return fs::weakly_canonical(fs::absolute(path)); }

// A run's own folder, so that a rollback only ever restores what this run saved. Two runs in the
// same second get "-2", "-3" ... behind the time.
fs::path unique_backup_dir(const fs::path& root, core::TimePoint now) {
    const std::string stamp =
        fmt::format("{:%Y%m%d-%H%M%S}", fmt::localtime(std::chrono::system_clock::to_time_t(now)));
    fs::path candidate = root / stamp;
    for (int attempt = 2; fs::exists(candidate); ++attempt) {
        candidate = root / (stamp + "-" + std::to_string(attempt));
    }
    return candidate;
}

void check_staged_file(const fs::path& staging, const ReleaseFile& file) {
    const fs::path staged = staging / core::path_from_utf8(file.path);
    std::error_code error;
    if (!fs::is_regular_file(staged, error))
        throw UpdateApplyError("missing staged file: " + file.path);
    if (fs::file_size(staged) != static_cast<std::uintmax_t>(file.size)) {
        throw UpdateApplyError("staged file size mismatch: " + file.path);
    }
    if (sha256_file(staged) != file.sha256) {
        throw UpdateApplyError("staged file sha256 mismatch: " + file.path);
    }
}

struct Target {
    fs::path resolved;
    std::string relative;  // "/"-separated below the install directory
};

// One application: knows the install and backup folders and counts what it does.
class Application {
  public:
    Application(fs::path install, fs::path backup_dir, UpdateFileSystem& file_system)
        : install_(std::move(install)), backup_dir_(std::move(backup_dir)), disk_(file_system) {}

    void replace(const fs::path& staged, const std::string& path) {
        Target target = inside_or_refuse(path, "refusing to update outside install dir: ");
        if (fs::exists(target.resolved)) back_up(target);
        // New parent folders: resolve once more so that none of them leads outside.
        if (fs::create_directories(target.resolved.parent_path())) {
            target = inside_or_refuse(path, "refusing to update outside install dir: ");
        }
        disk_.copy_file(staged, target.resolved);
        ++result_.replaced;
    }

    void remove(const std::string& path) {
        const Target target = inside_or_refuse(path, "refusing to delete outside install dir: ");
        if (!fs::is_regular_file(target.resolved)) return;
        back_up(target);
        disk_.remove_file(target.resolved);
    }

    void remove_test_release_marker() {
        if (fs::is_regular_file(install_ / LOCAL_TEST_RELEASE_MARKER)) {
            remove(std::string(LOCAL_TEST_RELEASE_MARKER));
        }
    }

    // Every backed-up file goes back to its place, in sorted order. Files the update created stay.
    void roll_back() {
        std::vector<std::string> saved;
        for (const auto& entry : fs::recursive_directory_iterator(backup_dir_)) {
            if (entry.is_regular_file()) {
                saved.push_back(core::path_to_utf8(entry.path().lexically_relative(backup_dir_)));
            }
        }
        std::sort(saved.begin(), saved.end());
        for (const std::string& relative : saved) {
            const fs::path target = install_ / core::path_from_utf8(relative);
            fs::create_directories(target.parent_path());
            disk_.copy_file(backup_dir_ / core::path_from_utf8(relative), target);
        }
        spdlog::warn("update rolled back: {} files restored from {}", saved.size(),
                     core::path_to_utf8(backup_dir_));
    }

    ApplyResult result() const {
        ApplyResult result = result_;
        result.backup_dir = backup_dir_;
        return result;
    }

  private:
    Target inside_or_refuse(const std::string& path, std::string_view refusal) const {
        const fs::path resolved = resolve(install_ / core::path_from_utf8(path));
        const auto below = path_below(core::path_to_utf8(install_), core::path_to_utf8(resolved),
                                      NATIVE_PATH_STYLE);
        // The install directory itself is no file target either (a link may resolve to it).
        if (!below || below->empty()) throw UpdateApplyError(std::string(refusal) + path);
        return Target{resolved, *below};
    }

    void back_up(const Target& target) {
        const fs::path copy = backup_dir_ / core::path_from_utf8(target.relative);
        // A path listed twice keeps the backup of its original content.
        if (fs::exists(copy)) return;
        fs::create_directories(copy.parent_path());
        disk_.preserve_file(target.resolved, copy);
        ++result_.removed_backups;
    }

    fs::path install_;
    fs::path backup_dir_;
    UpdateFileSystem& disk_;
    ApplyResult result_;
};

const Json& removed_files_of(const Json& manifest) {
    static const Json none;
    const auto found = manifest.find("removed_files");
    return found == manifest.end() ? none : *found;
}

}  // namespace

void UpdateFileSystem::copy_file(const fs::path& source, const fs::path& target) {
    fs::path temporary = target;
    temporary += core::path_from_utf8(REPLACEMENT_SUFFIX);
    try {
        fs::copy_file(source, temporary, fs::copy_options::overwrite_existing);
        fs::last_write_time(temporary, fs::last_write_time(source));
        fs::rename(temporary, target);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

void UpdateFileSystem::remove_file(const fs::path& target) { fs::remove(target); }

void UpdateFileSystem::preserve_file(const fs::path& source, const fs::path& backup) {
    std::error_code error;
    fs::create_hard_link(source, backup, error);
    if (error) copy_file(source, backup);
}

ApplyResult apply_update_from_staging(const fs::path& install_dir, const fs::path& staging_dir,
                                      const fs::path& manifest_path,
                                      const std::optional<fs::path>& backup_root,
                                      const ApplyServices& services) {
    core::SystemClock system_clock;
    UpdateFileSystem real_disk;
    const core::Clock& clock = services.clock != nullptr ? *services.clock : system_clock;
    UpdateFileSystem& disk = services.file_system != nullptr ? *services.file_system : real_disk;

    const fs::path install = resolve(install_dir);
    const fs::path staging = resolve(staging_dir);
    const Json manifest = load_manifest(manifest_path);
    const std::vector<ReleaseFile> files = validate_manifest(manifest);
    const fs::path backup_dir = unique_backup_dir(
        backup_root ? resolve(*backup_root) : install / BACKUP_DIR_NAME, clock.now());
    for (const ReleaseFile& file : files) check_staged_file(staging, file);
    const std::vector<std::string> removed = validate_removed_paths(removed_files_of(manifest));
    fs::create_directories(backup_dir);
    spdlog::info("applying update: {} files, {} removals, install {}, backup {}", files.size(),
                 removed.size(), core::path_to_utf8(install), core::path_to_utf8(backup_dir));

    Application application(install, backup_dir, disk);
    try {
        for (const ReleaseFile& file : files) {
            application.replace(staging / core::path_from_utf8(file.path), file.path);
        }
        for (const std::string& path : removed) application.remove(path);
        application.remove_test_release_marker();
    } catch (const std::exception& error) {
        spdlog::error("update failed, rolling back: {}", error.what());
        application.roll_back();
        throw;
    }
    const ApplyResult result = application.result();
    spdlog::info("update applied: {} replaced, {} backed up", result.replaced,
                 result.removed_backups);
    return result;
}

}  // namespace kestrova::update
