#pragma once

#include <string>
#include <vector>

#include <SQLiteCpp/Statement.h>

#include "model/invoice_task.h"
#include "store/column_list.h"

// The columns of invoice_tasks, named once: every task statement builds its column list from
// here, and rows are read back by column name.
namespace kestrova::store {

inline constexpr const char* TASKS_TABLE = "invoice_tasks";

// The group of the columns a merge takes from the service's copy; the others only this client
// writes.
inline constexpr unsigned FROM_SERVICE = 1;

// Every column of the task record except its lines, in the record's order.
const std::vector<Column<model::InvoiceTask>>& task_columns();

// The lines as JSON text: still written for clients of the previous release, which read the
// lines from it; this client reads them from invoice_task_lines.
inline constexpr const char* TASK_ITEMS_JSON_COLUMN = "items_json";

// The columns a merge takes from the service's copy (the FROM_SERVICE columns, then the lines'
// JSON text), in the order bind_service_columns binds them.
const std::vector<const char*>& task_service_columns();

// Binds the service columns of a task from `index` on; answers the next index.
int bind_service_columns(SQLite::Statement& statement, const model::InvoiceTask& task,
                         const std::string& items_json, int index);

// The column of a text member of the task record.
const char* task_column_of(std::string model::InvoiceTask::*member);

// The select list of a whole task record (its lines come from invoice_task_lines).
const std::string& task_select_list();

// Reads the rows of a statement that selects task_select_list(), by column name. The task's
// lines stay empty.
class TaskRowReader {
  public:
    explicit TaskRowReader(const SQLite::Statement& statement)
        : reader_(statement, task_columns()) {}

    model::InvoiceTask read(const SQLite::Statement& row) const { return reader_.read(row); }

  private:
    RecordReader<model::InvoiceTask> reader_;
};

}  // namespace kestrova::store
