#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/apply_update.h"

// The journal of an application in progress. It is written into the install directory before the
// first file changes and removed once the application has finished or been rolled back, so a
// journal found at start marks an application that was cut off (a kill, a crash, a power cut).
namespace kestrova::update {

inline constexpr std::string_view APPLY_JOURNAL_NAME = "_update_journal.json";

struct JournalEntry {
    std::string path;      // manifest path below the install directory
    bool existed = false;  // whether the install directory had a file there before the run
};

struct ApplyJournal {
    std::filesystem::path backup_dir;
    std::vector<JournalEntry> entries;  // every path the run may change, in order
};

std::filesystem::path apply_journal_path(const std::filesystem::path& install_dir);

void write_apply_journal(const std::filesystem::path& install_dir, const ApplyJournal& journal);

// Nothing when there is no journal; fails with ManifestValidationError on a damaged one.
std::optional<ApplyJournal> read_apply_journal(const std::filesystem::path& install_dir);

void remove_apply_journal(const std::filesystem::path& install_dir);

struct RecoveryResult {
    int restored = 0;         // files put back from the backup
    int removed_created = 0;  // files the cut-off run had created
};

// Before anything else at the start of the wizard and of the client: when a journal shows an
// application that was cut off, rolls it back (every backed-up file restored, every file the run
// created removed, leftover temporaries removed) and removes the journal, so the installation is
// the old release again, whole. Nothing when there is no journal, or while another process is
// still applying. A recovery that fails keeps the journal for the next start and rethrows.
std::optional<RecoveryResult> recover_interrupted_update(const std::filesystem::path& install_dir,
                                                         const ApplyServices& services = {});

// The recovery for a caller that already holds the ApplyLock of the resolved install directory.
std::optional<RecoveryResult> recover_with_lock_held(const std::filesystem::path& install,
                                                     UpdateFileSystem& disk);

}  // namespace kestrova::update
