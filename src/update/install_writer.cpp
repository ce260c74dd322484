#include "update/install_writer.h"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "core/paths.h"
#include "platform/disk_flush.h"
#include "update/apply_journal.h"
#include "update/path_text.h"
#include "update/replacement_copy.h"
#include "update/safe_files.h"

namespace kestrova::update {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view UPDATE_TARGET_REFUSAL = "refusing to update outside install dir: ";
constexpr std::string_view DELETE_TARGET_REFUSAL = "refusing to delete outside install dir: ";

fs::path resolve(const fs::path& path) { return fs::weakly_canonical(fs::absolute(path)); }

bool is_bookkeeping(const std::string& relative) {
    const std::string first = relative.substr(0, relative.find('/'));
    return case_fold_key(first) == case_fold_key(BACKUP_DIR_NAME) ||
           case_fold_key(relative) == case_fold_key(APPLY_JOURNAL_NAME);
}

}  // namespace

InstallWriter::InstallWriter(fs::path install, fs::path backup_dir, UpdateFileSystem& file_system)
    : install_(std::move(install)), backup_dir_(std::move(backup_dir)), disk_(file_system) {}

InstallTarget InstallWriter::target_of(const std::string& path, std::string_view refusal) const {
    const fs::path resolved = resolve(install_ / core::path_from_utf8(path));
    const auto below =
        path_below(core::path_to_utf8(install_), core::path_to_utf8(resolved), NATIVE_PATH_STYLE);
    // The install directory itself is no file target either (a link may resolve to it).
    if (!below || below->empty()) throw UpdateApplyError(std::string(refusal) + path);
    if (is_bookkeeping(*below)) {
        throw UpdateApplyError("refusing to touch the update's own backups: " + path);
    }
    return InstallTarget{resolved, *below};
}

void InstallWriter::replace(const fs::path& staged, const ReleaseFile& file) {
    const std::string& path = file.path;
    InstallTarget target = target_of(path, UPDATE_TARGET_REFUSAL);
    if (fs::exists(fs::symlink_status(target.resolved))) back_up(target);
    // New parent folders: resolve once more so that none of them leads outside.
    if (create_directories_flushed(target.resolved.parent_path())) {
        target = target_of(path, UPDATE_TARGET_REFUSAL);
    }
    disk_.copy_file(staged, target.resolved, file.sha256);
    touched_folders_.insert(target.resolved.parent_path());
    ++result_.replaced;
}

void InstallWriter::back_up_existing(const std::vector<ReleaseFile>& files,
                                     const std::vector<std::string>& removed) {
    for (const ReleaseFile& file : files) {
        const InstallTarget target = target_of(file.path, UPDATE_TARGET_REFUSAL);
        if (fs::exists(fs::symlink_status(target.resolved))) back_up(target);
    }
    for (const std::string& path : removed) {
        const InstallTarget target = target_of(path, DELETE_TARGET_REFUSAL);
        if (fs::is_regular_file(target.resolved)) back_up(target);
    }
    if (fs::is_regular_file(install_ / LOCAL_TEST_RELEASE_MARKER)) {
        back_up(target_of(std::string(LOCAL_TEST_RELEASE_MARKER), DELETE_TARGET_REFUSAL));
    }
    for (const fs::path& folder : backup_folders_) platform::flush_directory(folder);
    backup_folders_.clear();
}

void InstallWriter::flush_touched_folders() {
    for (const fs::path& folder : touched_folders_) platform::flush_directory(folder);
    touched_folders_.clear();
}

void InstallWriter::remove(const std::string& path) {
    const InstallTarget target = target_of(path, DELETE_TARGET_REFUSAL);
    if (!fs::is_regular_file(target.resolved)) return;
    back_up(target);
    disk_.remove_file(target.resolved);
    touched_folders_.insert(target.resolved.parent_path());
}

void InstallWriter::remove_test_release_marker() {
    if (fs::is_regular_file(install_ / LOCAL_TEST_RELEASE_MARKER)) {
        remove(std::string(LOCAL_TEST_RELEASE_MARKER));
    }
}

int InstallWriter::roll_back() {
    std::vector<std::string> saved;
    for (const auto& entry : fs::recursive_directory_iterator(backup_dir_)) {
        // A temporary of a backup copy that was cut off is no backup.
        if (entry.is_regular_file() &&
            !core::path_to_utf8(entry.path().filename()).ends_with(REPLACEMENT_SUFFIX)) {
            saved.push_back(core::path_to_utf8(entry.path().lexically_relative(backup_dir_)));
        }
    }
    std::sort(saved.begin(), saved.end());
    for (const std::string& relative : saved) {
        const fs::path target = install_ / core::path_from_utf8(relative);
        create_directories_flushed(target.parent_path());
        disk_.copy_file(backup_dir_ / core::path_from_utf8(relative), target, "");
        touched_folders_.insert(target.parent_path());
    }
    spdlog::warn("update rolled back: {} files restored from {}", saved.size(),
                 core::path_to_utf8(backup_dir_));
    return static_cast<int>(saved.size());
}

bool InstallWriter::remove_created(const std::string& path) {
    const InstallTarget target = target_of(path, DELETE_TARGET_REFUSAL);
    const bool present = fs::is_regular_file(fs::symlink_status(target.resolved));
    if (present) {
        disk_.remove_file(target.resolved);
        touched_folders_.insert(target.resolved.parent_path());
    }
    remove_leftover_temporary(path);
    return present;
}

void InstallWriter::remove_leftover_temporary(const std::string& path) {
    remove_replacement_temporaries(target_of(path, DELETE_TARGET_REFUSAL).resolved);
}

ApplyResult InstallWriter::result() const {
    ApplyResult result = result_;
    result.backup_dir = backup_dir_;
    return result;
}

void InstallWriter::back_up(const InstallTarget& target) {
    const fs::path copy = backup_dir_ / core::path_from_utf8(target.relative);
    // A path listed twice keeps the backup of its original content.
    if (fs::exists(fs::symlink_status(copy))) return;
    create_directories_flushed(copy.parent_path());
    disk_.preserve_file(target.resolved, copy);
    backup_folders_.insert(copy.parent_path());
    ++result_.removed_backups;
}

}  // namespace kestrova::update
