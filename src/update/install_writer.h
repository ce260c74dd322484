#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "update/apply_update.h"
#include "update/release_file.h"

// The changes of one application to an install directory: every path resolved and kept inside
// the folder, every touched file backed up first, and the rollback from that backup. Shared by
// the application and by the recovery of an interrupted one.
namespace kestrova::update {

struct InstallTarget {
    std::filesystem::path resolved;
    std::string relative;  // "/"-separated below the install directory
};

class InstallWriter {
  public:
    InstallWriter(std::filesystem::path install, std::filesystem::path backup_dir,
                  UpdateFileSystem& file_system);

    // The path's target inside the install directory (links resolved); fails with refusal
    // followed by the path when it lies outside, is the folder itself, or is the update's own
    // bookkeeping (the backups, the journal).
    InstallTarget target_of(const std::string& path, std::string_view refusal) const;

    // Installs the staged file at the entry's path; the bytes copied must have the entry's digest.
    void replace(const std::filesystem::path& staged, const ReleaseFile& file);
    // Backs up every existing file the run will replace or delete (and the test-release marker),
    // then flushes the backup folders: the backups outlast a power cut before anything changes.
    void back_up_existing(const std::vector<ReleaseFile>& files,
                          const std::vector<std::string>& removed);
    // Flushes every folder in which a name was replaced, created or deleted so far.
    void flush_touched_folders();
    void remove(const std::string& path);
    void remove_test_release_marker();

    // Every backed-up file goes back to its place, in sorted order; answers how many.
    int roll_back();
    // Removes the path's file and any replacement temporary left beside it; for files an
    // interrupted application created.
    bool remove_created(const std::string& path);
    // Removes the replacement temporaries left beside the path's target (never a folder).
    void remove_leftover_temporary(const std::string& path);

    ApplyResult result() const;

  private:
    void back_up(const InstallTarget& target);

    std::filesystem::path install_;
    std::filesystem::path backup_dir_;
    UpdateFileSystem& disk_;
    ApplyResult result_;
    std::set<std::filesystem::path> touched_folders_;
    std::set<std::filesystem::path> backup_folders_;
};

}  // namespace kestrova::update
