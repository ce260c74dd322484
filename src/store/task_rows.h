#pragma once

#include <string>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include "model/invoice_task.h"

// Reading invoice_tasks rows into task records; shared by the task operations and queries.
namespace kestrova::store {

// The select list that read_task_row expects, in its order.
extern const char* const TASK_SELECT_COLUMNS;

model::InvoiceTask read_task_row(SQLite::Statement& statement);

}  // namespace kestrova::store
