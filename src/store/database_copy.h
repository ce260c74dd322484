#pragma once

#include <filesystem>

namespace kestrova::store {

// Copies the database at source to target (which must not exist) through SQLite's backup, so
// that what a write-ahead log beside the source holds, not yet written back into the file, is in
// the copy too; copying the file alone would lose it. The copy is made under a temporary name
// and renamed into place when complete. Throws StoreError when the source cannot be read as a
// database or the copy cannot be written.
void copy_database(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace kestrova::store
