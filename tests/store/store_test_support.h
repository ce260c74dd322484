#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>
#include <nlohmann/json.hpp>

#include "store/client_store.h"
#include "support/temp_dir.h"

namespace kestrova::store::testing {

// A store on client.db in a fresh temporary data directory.
class StoreFixture {
  public:
    StoreFixture() : store_(dir_ / "client.db") {}

    const ClientStore& store() const { return store_; }
    const std::filesystem::path& data_dir() const { return dir_.path(); }
    std::filesystem::path db_path() const { return dir_ / "client.db"; }

    // A raw connection for looking behind the store's back.
    SQLite::Database raw() const;

  private:
    test::TempDir dir_;
    ClientStore store_;
};

// Each element of a JSON list read as a record (as the service's list would be).
template <typename Record>
std::vector<Record> records(const nlohmann::json& list) {
    std::vector<Record> result;
    for (const nlohmann::json& element : list) result.push_back(element.get<Record>());
    return result;
}

// Every table name of the database file.
std::vector<std::string> table_names(const std::filesystem::path& db_path);

std::vector<std::string> column_names(const std::filesystem::path& db_path,
                                      const std::string& table);

}  // namespace kestrova::store::testing
