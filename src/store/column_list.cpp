/*
 * Turns an ordered list of column names into pieces of SQL text, inserting the names verbatim and
 * keeping their order, so that the nth placeholder belongs to the nth name.
 */
#include "store/column_list.h"

namespace kestrova::store {

std::string column_list(ColumnNames columns) {
    std::string text;
    for (const char* column : columns) {
        if (!text.empty()) text += ", ";
        text += column;
    }
    return text;
}

std::string placeholders(std::size_t count) {
    std::string text;
    for (std::size_t index = 0; index < count; ++index) text += index == 0 ? "?" : ", ?";
    return text;
}

// Each name takes one parameter, so values for a WHERE clause placed after this text bind from
// columns.size() + 1.
std::string assignments(ColumnNames columns) {
    std::string text;
    for (const char* column : columns) {
        if (!text.empty()) text += ", ";
        text += std::string(column) + " = ?";
    }
    return text;
}

std::string insert_statement(const char* table, ColumnNames columns) {
    return std::string("INSERT INTO ") + table + " (" + column_list(columns) + ") VALUES (" +
           placeholders(columns.size()) + ")";
}

// Positions are kept in list order, so operator[] takes a place in the list, not a result column.
ColumnPositions::ColumnPositions(const SQLite::Statement& statement, ColumnNames columns) {
    positions_.reserve(columns.size());
    for (const char* column : columns) positions_.push_back(statement.getColumnIndex(column));
}

}  // namespace kestrova::store
