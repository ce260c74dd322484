#include "update/apply_update.h"

#include <string>
#include <vector>

#include <fmt/chrono.h>
#include <spdlog/spdlog.h>

#include "core/paths.h"
#include "core/text.h"
#include "platform/disk_flush.h"
#include "update/apply_journal.h"
#include "update/apply_lock.h"
#include "update/install_writer.h"
#include "update/manifest.h"
#include "update/path_text.h"
#include "update/release_file.h"
#include "update/replacement_copy.h"
#include "update/safe_files.h"
#include "update/sha256_file.h"

namespace kestrova::update {
namespace {

namespace fs = std::filesystem;

fs::path resolve(const fs::path& path) { return fs::weakly_canonical(fs::absolute(path)); }

bool entry_exists(const fs::path& path) { return fs::exists(fs::symlink_status(path)); }

// The backup root must be a real folder: a link there would carry the backups (and the rollback's
// source) to wherever it points. The default root must also lie inside the install directory.
fs::path checked_backup_root(const fs::path& install, const std::optional<fs::path>& given) {
    const fs::path root = given ? fs::absolute(*given) : install / BACKUP_DIR_NAME;
    if (fs::is_symlink(fs::symlink_status(root))) {
        throw UpdateApplyError("refusing a backup folder that is a link: " +
                               core::path_to_utf8(root));
    }
    const fs::path resolved = resolve(root);
    if (!given) {
        const auto below = path_below(core::path_to_utf8(install), core::path_to_utf8(resolved),
                                      NATIVE_PATH_STYLE);
        if (!below || below->empty()) {
            throw UpdateApplyError("refusing a backup folder outside the install dir: " +
                                   core::path_to_utf8(resolved));
        }
    }
    return resolved;
}

// A run's own folder, so that a rollback only ever restores what this run saved. Two runs in the
// same second get "-2", "-3" ... behind the time. Any entry of a name, a dangling link included,
// makes the name taken.
fs::path unique_backup_dir(const fs::path& root, core::TimePoint now) {
    const std::string stamp =
        fmt::format("{:%Y%m%d-%H%M%S}", fmt::localtime(std::chrono::system_clock::to_time_t(now)));
    fs::path candidate = root / stamp;
    for (int attempt = 2; entry_exists(candidate); ++attempt) {
        candidate = root / (stamp + "-" + std::to_string(attempt));
    }
    return candidate;
}

void create_backup_dir(const fs::path& root, const fs::path& backup_dir) {
    create_directories_flushed(root);
    if (!fs::create_directory(backup_dir) || fs::is_symlink(fs::symlink_status(backup_dir))) {
        throw UpdateApplyError("backup folder already exists: " + core::path_to_utf8(backup_dir));
    }
    platform::flush_directory(root);
}

// A staged file must be the file itself: a link (or a folder on the way that is one) would have
// the update copy whatever it points to.
void refuse_staged_links(const fs::path& staging, const ReleaseFile& file) {
    fs::path current = staging;
    for (const std::string& part : core::split(file.path, '/')) {
        current /= core::path_from_utf8(part);
        if (fs::is_symlink(fs::symlink_status(current))) {
            throw UpdateApplyError("staged file is a link: " + file.path);
        }
    }
}

void check_staged_file(const fs::path& staging, const ReleaseFile& file) {
    const fs::path staged = staging / core::path_from_utf8(file.path);
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(staged, error)) &&
        !fs::is_symlink(fs::symlink_status(staged, error))) {
        throw UpdateApplyError("missing staged file: " + file.path);
    }
    refuse_staged_links(staging, file);
    if (fs::file_size(staged) != static_cast<std::uintmax_t>(file.size)) {
        throw UpdateApplyError("staged file size mismatch: " + file.path);
    }
    if (sha256_file(staged) != file.sha256) {
        throw UpdateApplyError("staged file sha256 mismatch: " + file.path);
    }
}

const Json& removed_files_of(const Json& manifest) {
    static const Json none;
    const auto found = manifest.find("removed_files");
    return found == manifest.end() ? none : *found;
}

// Every path the run may change, with whether a file was there before, for the journal.
ApplyJournal plan_of(const InstallWriter& writer, const fs::path& install, fs::path backup_dir,
                     const std::vector<ReleaseFile>& files,
                     const std::vector<std::string>& removed) {
    ApplyJournal journal{std::move(backup_dir), {}};
    const auto add = [&](const std::string& path, std::string_view refusal) {
        journal.entries.push_back({path, entry_exists(writer.target_of(path, refusal).resolved)});
    };
    for (const ReleaseFile& file : files)
        add(file.path, "refusing to update outside install dir: ");
    for (const std::string& path : removed) add(path, "refusing to delete outside install dir: ");
    if (fs::is_regular_file(install / LOCAL_TEST_RELEASE_MARKER)) {
        journal.entries.push_back({std::string(LOCAL_TEST_RELEASE_MARKER), true});
    }
    return journal;
}

}  // namespace

void UpdateFileSystem::copy_file(const fs::path& source, const fs::path& target,
                                 std::string_view expected_sha256) {
    write_replacement(source, target, expected_sha256);
}

void UpdateFileSystem::remove_file(const fs::path& target) { fs::remove(target); }

void UpdateFileSystem::preserve_file(const fs::path& source, const fs::path& backup) {
    std::error_code error;
    fs::create_hard_link(source, backup, error);
    if (error) copy_file(source, backup, "");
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
    const ApplyLock lock(install);
    if (!lock.held()) {
        throw UpdateApplyError("another update is being applied to " + core::path_to_utf8(install));
    }
    // A run cut off earlier is undone first, so that this one starts from a whole installation.
    recover_with_lock_held(install, disk);

    const Json manifest = load_manifest(manifest_path);
    const std::vector<ReleaseFile> files = validate_manifest(manifest);
    const fs::path root = checked_backup_root(install, backup_root);
    const fs::path backup_dir = unique_backup_dir(root, clock.now());
    for (const ReleaseFile& file : files) check_staged_file(staging, file);
    const std::vector<std::string> removed = validate_removed_paths(removed_files_of(manifest));
    InstallWriter writer(install, backup_dir, disk);
    const ApplyJournal journal = plan_of(writer, install, backup_dir, files, removed);
    create_backup_dir(root, backup_dir);
    write_apply_journal(install, journal);
    spdlog::info("applying update: {} files, {} removals, install {}, backup {}", files.size(),
                 removed.size(), core::path_to_utf8(install), core::path_to_utf8(backup_dir));

    try {
        // Every backup is on the disk before the first file it keeps is replaced.
        writer.back_up_existing(files, removed);
        for (const ReleaseFile& file : files) {
            writer.replace(staging / core::path_from_utf8(file.path), file);
        }
        for (const std::string& path : removed) writer.remove(path);
        writer.remove_test_release_marker();
    } catch (const std::exception& error) {
        spdlog::error("update failed, rolling back: {}", error.what());
        // A rollback that fails itself leaves the journal: the next start tries again.
        writer.roll_back();
        writer.flush_touched_folders();
        remove_apply_journal(install);
        throw;
    }
    // The new names are on the disk before the journal that could undo them goes.
    writer.flush_touched_folders();
    remove_apply_journal(install);
    const ApplyResult result = writer.result();
    spdlog::info("update applied: {} replaced, {} backed up", result.replaced,
                 result.removed_backups);
    return result;
}

}  // namespace kestrova::update
