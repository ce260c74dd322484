#pragma once

#include <span>
#include <string>
#include <vector>

#include <SQLiteCpp/Statement.h>

// The statement texts a table's list of columns gives, so that every statement of a table names
// its columns from that one list.
namespace kestrova::store {

using ColumnNames = std::span<const char* const>;

// "a, b, c"
std::string column_list(ColumnNames columns);
// "?, ?, ?"
std::string placeholders(std::size_t count);
// "a = ?, b = ?"
std::string assignments(ColumnNames columns);
// "INSERT INTO table (a, b) VALUES (?, ?)" (table and columns are fixed texts of the store)
std::string insert_statement(const char* table, ColumnNames columns);

// The positions of the named columns in a prepared statement's result, looked up once per
// statement, so that each row is read by column name at the cost of reading it by position.
// A name the statement does not select throws (a fault of the store's own texts).
class ColumnPositions {
  public:
    ColumnPositions(const SQLite::Statement& statement, ColumnNames columns);

    int operator[](std::size_t listed) const { return positions_[listed]; }

  private:
    std::vector<int> positions_;
};

}  // namespace kestrova::store
