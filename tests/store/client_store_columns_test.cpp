#include <algorithm>
#include <functional>
#include <type_traits>
#include <variant>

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

// A distinct value for each listed column of one stored row, written behind the store's back:
// reading the record must find each in its own member. Flags are all set (a flag read from
// another flag's column cannot be told apart, but one read from a text column can).
template <typename Record>
void expect_each_column_in_its_member(const StoreFixture& fixture, const char* table,
                                      const std::vector<Column<Record>>& columns,
                                      const std::vector<const char*>& keep,
                                      const std::function<Record()>& read_back) {
    const std::vector<std::string> schema = column_names(fixture.db_path(), table);
    {
        SQLite::Database db = fixture.raw();
        std::int64_t number = 1;
        for (const Column<Record>& column : columns) {
            EXPECT_TRUE(has(schema, column.name)) << table << "." << column.name;
            if (std::find_if(keep.begin(), keep.end(), [&](const char* name) {
                    return std::string(name) == column.name;
                }) != keep.end())
                continue;
            SQLite::Statement update(
                db, std::string("UPDATE ") + table + " SET " + column.name + " = ?");
            if (std::holds_alternative<std::string Record::*>(column.member)) {
                update.bind(1, std::string("in ") + column.name);
            } else if (std::holds_alternative<bool Record::*>(column.member)) {
                update.bind(1, 1);
            } else {
                update.bind(1, ++number);
            }
            update.exec();
        }
    }
    const Record record = read_back();
    std::int64_t number = 1;
    for (const Column<Record>& column : columns) {
        if (std::find_if(keep.begin(), keep.end(), [&](const char* name) {
                return std::string(name) == column.name;
            }) != keep.end())
            continue;
        std::visit(
            [&](auto member) {
                using Value = std::remove_cvref_t<decltype(record.*member)>;
                if constexpr (std::is_same_v<Value, std::string>) {
                    EXPECT_EQ(record.*member, std::string("in ") + column.name) << column.name;
                } else if constexpr (std::is_same_v<Value, bool>) {
                    EXPECT_TRUE(record.*member) << column.name;
                } else {
                    EXPECT_EQ(static_cast<std::int64_t>(record.*member), ++number) << column.name;
                }
            },
            column.member);
    }
}

TEST(TableColumns, EveryListedColumnIsInTheSchemaAndReadIntoItsOwnMember) {
    const StoreFixture fixture;
    const ClientStore& store = fixture.store();
    store.upsert_invoice_task({.task_id = "t-1", .status = "pending"});
    expect_each_column_in_its_member<InvoiceTask>(fixture, "invoice_tasks", task_columns(),
                                                  {"task_id"},
                                                  [&] { return *store.get_task("t-1"); });
    const std::vector<std::string> schema = column_names(fixture.db_path(), "invoice_tasks");
    for (const char* column : task_service_columns()) EXPECT_TRUE(has(schema, column)) << column;
}

// A merge writes each member of the service's copy into its own column, and reads it back.
TEST(TableColumns, AMergedTaskRoundTripsThroughEveryServiceColumn) {
    const StoreFixture fixture;
    InvoiceTask task{.task_id = "t-1", .status = "pending"};
    for (const Column<InvoiceTask>& column : task_columns()) {
        if (column.group != FROM_SERVICE) continue;
        if (const auto* text = std::get_if<std::string InvoiceTask::*>(&column.member)) {
            task.** text = std::string("service ") + column.name;
        }
    }
    task.invoice_subject_bank_info_preset = true;
    task.items = {{.product_name = "服务费", .amount = "1.00"}};
    fixture.store().upsert_invoice_task(task);

    SQLite::Database db = fixture.raw();
    const InvoiceTask stored = *fixture.store().get_task("t-1");
    for (const Column<InvoiceTask>& column : task_columns()) {
        if (column.group != FROM_SERVICE) continue;
        if (const auto* text = std::get_if<std::string InvoiceTask::*>(&column.member)) {
            EXPECT_EQ(db.execAndGet(std::string("SELECT ") + column.name + " FROM invoice_tasks")
                          .getString(),
                      std::string("service ") + column.name);
            EXPECT_EQ(stored.**text, task.**text) << column.name;
        }
    }
    EXPECT_TRUE(stored.invoice_subject_bank_info_preset);
    EXPECT_EQ(stored.items, task.items);
}

}  // namespace
}  // namespace kestrova::store
