#pragma once

#include <string>
#include <vector>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include "model/invoice_task.h"
#include "store/column_list.h"

// The columns of invoice_tasks, named once: every task statement builds its column list from
// here, and rows are read back by column name.
namespace kestrova::store {

inline constexpr const char* TASKS_TABLE = "invoice_tasks";

// What writes a column: the service's copy (a merge writes it), or only this client.
enum class TaskColumnSource { service, local };

// A text column and the task member it holds.
struct TaskTextColumn {
    const char* name;
    std::string model::InvoiceTask::*member;
    TaskColumnSource source;
};

// The flag column beside the text columns.
inline constexpr const char* TASK_BANK_INFO_PRESET_COLUMN = "invoice_subject_bank_info_preset";
// The lines as JSON text: still written for clients of the previous release, which read the
// lines from it; this client reads them from invoice_task_lines.
inline constexpr const char* TASK_ITEMS_JSON_COLUMN = "items_json";

// Every text column of the task record, in the record's order.
const std::vector<TaskTextColumn>& task_text_columns();
// The columns a merge takes from the service's copy (its text columns, the lines' JSON text and
// the flag), in the order bind_service_columns binds them.
const std::vector<const char*>& task_service_columns();

// The column of a text member of the task record.
const char* task_column_of(std::string model::InvoiceTask::*member);

// The select list of a whole task record (its lines come from invoice_task_lines).
const std::string& task_select_list();

// Binds the service columns of a task from `index` on; answers the next index.
int bind_service_columns(SQLite::Statement& statement, const model::InvoiceTask& task,
                         const std::string& items_json, int index);

// Reads the rows of a statement that selects task_select_list(), by column name. NULL columns
// (possible in rows of earlier releases) read as empty text. The task's lines stay empty.
class TaskRowReader {
  public:
    explicit TaskRowReader(const SQLite::Statement& statement);

    model::InvoiceTask read(const SQLite::Statement& row) const;

  private:
    ColumnPositions text_positions_;
    int bank_info_preset_position_;
};

}  // namespace kestrova::store
