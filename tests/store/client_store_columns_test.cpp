#include <algorithm>

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "store/client_store.h"
#include "store/task_columns.h"
#include "store_test_support.h"

namespace kestrova::store {
namespace {

using model::InvoiceTask;
using testing::column_names;
using testing::StoreFixture;

bool has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(TaskColumns, EveryListedColumnIsInTheSchema) {
    const StoreFixture fixture;
    const std::vector<std::string> schema = column_names(fixture.db_path(), "invoice_tasks");
    for (const TaskTextColumn& column : task_text_columns()) {
        EXPECT_TRUE(has(schema, column.name)) << column.name;
    }
    for (const char* column : task_service_columns()) EXPECT_TRUE(has(schema, column)) << column;
    EXPECT_TRUE(has(schema, TASK_BANK_INFO_PRESET_COLUMN));
}

// Each column holds a text of its own; reading the task must find each in its own member.
TEST(TaskColumns, EachColumnIsReadIntoItsOwnMember) {
    const StoreFixture fixture;
    fixture.store().upsert_invoice_task({.task_id = "t-1", .status = "pending"});
    {
        SQLite::Database db = fixture.raw();
        for (const TaskTextColumn& column : task_text_columns()) {
            if (std::string(column.name) == "task_id") continue;
            db.exec(std::string("UPDATE invoice_tasks SET ") + column.name + " = 'in " +
                    column.name + "'");
        }
        db.exec(std::string("UPDATE invoice_tasks SET ") + TASK_BANK_INFO_PRESET_COLUMN + " = 1");
    }
    const InvoiceTask task = *fixture.store().get_task("t-1");
    for (const TaskTextColumn& column : task_text_columns()) {
        const std::string expected =
            std::string(column.name) == "task_id" ? "t-1" : std::string("in ") + column.name;
        EXPECT_EQ(task.*column.member, expected) << column.name;
    }
    EXPECT_TRUE(task.invoice_subject_bank_info_preset);
}

// A merge writes each member of the service's copy into its own column, and reads it back.
TEST(TaskColumns, AMergedTaskRoundTripsThroughEveryServiceColumn) {
    const StoreFixture fixture;
    InvoiceTask task{.task_id = "t-1", .status = "pending"};
    for (const TaskTextColumn& column : task_text_columns()) {
        if (column.source == TaskColumnSource::service) {
            task.*column.member = std::string("service ") + column.name;
        }
    }
    task.invoice_subject_bank_info_preset = true;
    task.items = {{.product_name = "服务费", .amount = "1.00"}};
    fixture.store().upsert_invoice_task(task);

    SQLite::Database db = fixture.raw();
    for (const TaskTextColumn& column : task_text_columns()) {
        if (column.source != TaskColumnSource::service) continue;
        EXPECT_EQ(
            db.execAndGet(std::string("SELECT ") + column.name + " FROM invoice_tasks").getString(),
            std::string("service ") + column.name);
    }
    const InvoiceTask stored = *fixture.store().get_task("t-1");
    for (const TaskTextColumn& column : task_text_columns()) {
        if (column.source == TaskColumnSource::service) {
            EXPECT_EQ(stored.*column.member, task.*column.member) << column.name;
        }
    }
    EXPECT_TRUE(stored.invoice_subject_bank_info_preset);
    EXPECT_EQ(stored.items, task.items);
}

}  // namespace
}  // namespace kestrova::store
