#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

// A table's columns named once, with the record members they hold: the store builds the column
// lists, insert statements, bindings and row reads of a table from its one list.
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

// One column of a table and the record member it holds (text, a 0/1 flag, or a number). `group`
// sorts columns into the table's own sets (0 when the table has none), so that one statement
// can take a part of the list.
template <typename Record>
struct Column {
    using Member =
        std::variant<std::string Record::*, bool Record::*, std::int64_t Record::*, int Record::*>;
    const char* name;
    Member member;
    unsigned group = 0;
};

inline constexpr unsigned ANY_GROUP = ~0U;

template <typename Record>
std::vector<const char*> column_names(std::span<const Column<Record>> columns,
                                      unsigned groups = ANY_GROUP) {
    std::vector<const char*> names;
    for (const Column<Record>& column : columns) {
        if (groups == ANY_GROUP || (column.group & groups) != 0) names.push_back(column.name);
    }
    return names;
}

// "SELECT <the listed columns> FROM <table><tail>" (fixed texts of the store).
template <typename Record>
std::string select_statement(const std::vector<Column<Record>>& columns, const char* table,
                             const char* tail) {
    return "SELECT " + column_list(column_names<Record>(columns)) + " FROM " + table + tail;
}

// "INSERT OR REPLACE INTO <table> (<the listed columns>) VALUES (?, ...)"
template <typename Record>
std::string replace_statement(const std::vector<Column<Record>>& columns, const char* table) {
    return "INSERT OR REPLACE INTO " + std::string(table) + " (" +
           column_list(column_names<Record>(columns)) + ") VALUES (" +
           placeholders(columns.size()) + ")";
}

// Binds the record's members of the listed columns (of the groups given) from `index` on, in
// the list's order; answers the next index.
template <typename Record>
int bind_columns(SQLite::Statement& statement, const Record& record,
                 std::span<const Column<Record>> columns, int index, unsigned groups = ANY_GROUP) {
    for (const Column<Record>& column : columns) {
        if (groups != ANY_GROUP && (column.group & groups) == 0) continue;
        std::visit(
            [&](auto member) {
                using Value = std::remove_cvref_t<decltype(record.*member)>;
                if constexpr (std::is_same_v<Value, bool>) {
                    statement.bind(index, record.*member ? 1 : 0);
                } else {
                    statement.bind(index, record.*member);
                }
            },
            column.member);
        ++index;
    }
    return index;
}

// Reads the listed columns of each row of a statement into a record, by column name. NULL reads
// as empty text or zero.
template <typename Record>
class RecordReader {
  public:
    RecordReader(const SQLite::Statement& statement, std::span<const Column<Record>> columns)
        : columns_(columns), positions_(statement, column_names(columns)) {}

    void read(const SQLite::Statement& row, Record& record) const {
        for (std::size_t listed = 0; listed < columns_.size(); ++listed) {
            const SQLite::Column value = row.getColumn(positions_[listed]);
            std::visit(
                [&](auto member) {
                    using Value = std::remove_cvref_t<decltype(record.*member)>;
                    if constexpr (std::is_same_v<Value, std::string>) {
                        record.*member = value.getString();
                    } else if constexpr (std::is_same_v<Value, bool>) {
                        record.*member = value.getInt64() != 0;
                    } else {
                        record.*member = static_cast<Value>(value.getInt64());
                    }
                },
                columns_[listed].member);
        }
    }

    Record read(const SQLite::Statement& row) const {
        Record record;
        read(row, record);
        return record;
    }

  private:
    std::span<const Column<Record>> columns_;
    ColumnPositions positions_;
};

}  // namespace kestrova::store
