#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "core/clock.h"

// Applying a staged update to the install directory after the client has exited: every staged file
// is checked before anything changes, every touched file is backed up, and a failure rolls back.
namespace kestrova::update {

inline constexpr std::string_view BACKUP_DIR_NAME = "_update_backups";
inline constexpr std::string_view LOCAL_TEST_RELEASE_MARKER = ".local_test_release";
// Suffix of the temporary file beside a target while it is written; ".tmp" keeps it out of
// releases.
inline constexpr std::string_view REPLACEMENT_SUFFIX = ".update.tmp";

// A staged file that does not match its entry, or a path that leads outside the install directory.
class UpdateApplyError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct ApplyResult {
    int replaced = 0;         // files written into the install directory
    int removed_backups = 0;  // files copied into the backup folder
    std::filesystem::path backup_dir;
};

// The steps that write to the disk. Tests derive from it to make one step fail.
class UpdateFileSystem {
  public:
    virtual ~UpdateFileSystem() = default;
    // Copies source over target with its modification time and permissions. The bytes go to a
    // temporary file beside the target that is then renamed over it, so a process killed midway
    // leaves the target either wholly old or wholly new. With expected_sha256 the bytes written
    // must have that digest, else the target is left as it was (UpdateApplyError).
    virtual void copy_file(const std::filesystem::path& source, const std::filesystem::path& target,
                           std::string_view expected_sha256);
    // Deletes the file; the writer flushes its folder afterwards.
    virtual void remove_file(const std::filesystem::path& target);
    // Keeps the file's present content at backup: a hard link where the file system allows one
    // (the update never writes into a file, it renames new ones over it, so the linked content
    // stays the old one), else a copy. The writer flushes the backup folder afterwards.
    virtual void preserve_file(const std::filesystem::path& source,
                               const std::filesystem::path& backup);
};

struct ApplyServices {
    const core::Clock* clock = nullptr;  // local time names the backup folder; system clock if null
    UpdateFileSystem* file_system = nullptr;  // the real disk if null
};

// Fails with ManifestValidationError (bad manifest), UpdateApplyError or
// std::filesystem::filesystem_error; after a failure in the replacing, deleting or marker step
// every backed-up file has been restored. Refuses to run while another process applies an update
// to the same folder, and first rolls back a run there that was cut off (see apply_journal.h).
// While it changes files, a journal in the install directory marks the run as unfinished.
ApplyResult apply_update_from_staging(
    const std::filesystem::path& install_dir, const std::filesystem::path& staging_dir,
    const std::filesystem::path& manifest_path,
    const std::optional<std::filesystem::path>& backup_root = std::nullopt,
    const ApplyServices& services = {});

}  // namespace kestrova::update
