#pragma once

#include <optional>
#include <string>
#include <vector>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include "model/invoice_line.h"
#include "store/column_list.h"
#include "store/store_connection.h"

// The lines of each task, one row per line in invoice_task_lines, in their places.
namespace kestrova::store {

extern const char* const TASK_LINES_SQL;

// Replaces the lines of tasks inside the caller's transaction; each statement is prepared once.
class TaskLinesWriter {
  public:
    explicit TaskLinesWriter(StoreConnection& connection) : connection_(connection) {}

    void replace(const std::string& task_id, const std::vector<model::InvoiceLine>& lines);
    // The lines of a task that has none stored (one just stored, or stored before this table).
    void add(const std::string& task_id, const std::vector<model::InvoiceLine>& lines);

  private:
    StoreConnection& connection_;
    std::optional<SQLite::Statement> delete_, insert_;
};

// Reads the lines of tasks inside the caller's transaction, with one prepared statement.
class TaskLinesReader {
  public:
    explicit TaskLinesReader(StoreConnection& connection);

    std::vector<model::InvoiceLine> lines_of(const std::string& task_id);

  private:
    SQLite::Statement select_;
    RecordReader<model::InvoiceLine> reader_;
};

// Fills invoice_task_lines from the JSON column of every task that has no lines yet: the tasks an
// earlier release stored, and those it wrote when it was opened on this file in between (its
// changes and deletions drop the lines they leave stale, through triggers). The database's schema
// version is raised with the first move, in the caller's transaction, so an interrupted open
// leaves neither lines nor the new version and the next open moves them all. A task whose JSON
// text cannot be read keeps no lines (its text stays in the JSON column).
void move_task_lines_from_json(StoreConnection& connection);

}  // namespace kestrova::store
