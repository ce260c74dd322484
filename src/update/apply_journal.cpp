#include "update/apply_journal.h"

#include <fstream>
#include <iterator>

#include <spdlog/spdlog.h>

#include "core/paths.h"
#include "platform/disk_flush.h"
#include "update/apply_lock.h"
#include "update/install_writer.h"
#include "update/json_document.h"
#include "update/manifest_path.h"
#include "update/safe_files.h"

namespace kestrova::update {
namespace {

namespace fs = std::filesystem;

constexpr int JOURNAL_FORMAT = 1;

ApplyJournal journal_from_document(const Json& document) {
    if (!document.is_object()) throw ManifestValidationError("apply journal must be an object");
    ApplyJournal journal;
    const Json& backup = document.value("backup_dir", Json());
    const Json& entries = document.value("entries", Json());
    if (!backup.is_string() || !entries.is_array()) {
        throw ManifestValidationError("apply journal lacks its backup folder or entries");
    }
    journal.backup_dir = core::path_from_utf8(backup.get<std::string>());
    if (!journal.backup_dir.is_absolute()) {
        throw ManifestValidationError("apply journal names a relative backup folder");
    }
    for (const Json& entry : entries) {
        if (!entry.is_object() || !entry.value("path", Json()).is_string() ||
            !entry.value("existed", Json()).is_boolean()) {
            throw ManifestValidationError("apply journal entry must be a path and a flag");
        }
        journal.entries.push_back(
            {checked_manifest_path(entry["path"].get<std::string>(), "unsafe journal path: "),
             entry["existed"].get<bool>()});
    }
    return journal;
}

}  // namespace

fs::path apply_journal_path(const fs::path& install_dir) {
    return install_dir / core::path_from_utf8(APPLY_JOURNAL_NAME);
}

void write_apply_journal(const fs::path& install_dir, const ApplyJournal& journal) {
    Json entries = Json::array();
    for (const JournalEntry& entry : journal.entries) {
        entries.push_back(Json{{"path", entry.path}, {"existed", entry.existed}});
    }
    const Json document = {{"format", JOURNAL_FORMAT},
                           {"backup_dir", core::path_to_utf8(journal.backup_dir)},
                           {"entries", entries}};
    replace_file_contents(apply_journal_path(install_dir), document.dump());
}

std::optional<ApplyJournal> read_apply_journal(const fs::path& install_dir) {
    const fs::path path = apply_journal_path(install_dir);
    if (!fs::exists(fs::symlink_status(path))) return std::nullopt;
    if (!fs::is_regular_file(fs::symlink_status(path))) {
        throw ManifestValidationError("apply journal is not a file");
    }
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return journal_from_document(parse_json_document(text, "apply journal"));
}

void remove_apply_journal(const fs::path& install_dir) {
    fs::remove(apply_journal_path(install_dir));
    platform::flush_directory(install_dir);
}

std::optional<RecoveryResult> recover_with_lock_held(const fs::path& install,
                                                     UpdateFileSystem& disk) {
    const std::optional<ApplyJournal> journal = read_apply_journal(install);
    if (!journal) return std::nullopt;
    spdlog::warn("an update of {} was cut off: rolling it back", core::path_to_utf8(install));
    const fs::file_status backup_status = fs::symlink_status(journal->backup_dir);
    if (fs::is_symlink(backup_status)) {
        throw UpdateApplyError("refusing a backup folder that is a link: " +
                               core::path_to_utf8(journal->backup_dir));
    }
    InstallWriter writer(install, journal->backup_dir, disk);
    RecoveryResult result;
    if (fs::is_directory(backup_status)) result.restored = writer.roll_back();
    for (const JournalEntry& entry : journal->entries) {
        if (entry.existed) {
            writer.remove_leftover_temporary(entry.path);
        } else if (writer.remove_created(entry.path)) {
            ++result.removed_created;
        }
    }
    writer.flush_touched_folders();
    remove_apply_journal(install);
    spdlog::info("cut-off update rolled back: {} files restored, {} new files removed",
                 result.restored, result.removed_created);
    return result;
}

std::optional<RecoveryResult> recover_interrupted_update(const fs::path& install_dir,
                                                         const ApplyServices& services) {
    const fs::path install = fs::weakly_canonical(fs::absolute(install_dir));
    if (!fs::exists(fs::symlink_status(apply_journal_path(install)))) return std::nullopt;
    const ApplyLock lock(install);
    if (!lock.held()) {
        spdlog::info("an update of {} is being applied: not recovering it",
                     core::path_to_utf8(install));
        return std::nullopt;
    }
    UpdateFileSystem real_disk;
    return recover_with_lock_held(
        install, services.file_system != nullptr ? *services.file_system : real_disk);
}

}  // namespace kestrova::update
