/*
 * Checks that the column lists of the store agree with the tables and with the members of the
 * records. One test writes a column's value with raw SQL and reads the record through the store;
 * the merge test writes a record through the store and reads the columns with raw SQL. The tests
 * walk the lists at run time, so a column added to a list is picked up without a change here.
 */
#include <algorithm>
#include <functional>
#include <type_traits>
#include <variant>

#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "store/client_store.h"
#include "store/record_columns.h"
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
        // The count is raised before it is bound, so the first number column gets 2 and the next
        // 3. None of them gets 1, the value of the flags.
        std::int64_t number = 1;
        for (const Column<Record>& column : columns) {
            EXPECT_TRUE(has(schema, column.name)) << table << "." << column.name;
            // Columns in keep stay as the store wrote them because read_back needs them to find
            // its row, such as task_id for get_task("t-1").
            if (std::find_if(keep.begin(), keep.end(), [&](const char* name) {
                    return std::string(name) == column.name;
                }) != keep.end())
                continue;
            // There is no WHERE clause, so the table must hold just the one row. SQL cannot bind
            // table or column names, so these are joined into the text and only the value is
            // bound.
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
    // The count starts again, and this loop must skip the same columns in the same order as the
    // one above, or the expected numbers would shift against the stored ones.
    std::int64_t number = 1;
    for (const Column<Record>& column : columns) {
        if (std::find_if(keep.begin(), keep.end(), [&](const char* name) {
                return std::string(name) == column.name;
            }) != keep.end())
            continue;
        // The variant holds a pointer to a text, flag or number member. The branches are chosen at
        // compile time, because comparing a number or a flag with a string would not compile.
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
    // This list gives names alone, without members, so only their presence in the table can be
    // checked.
    for (const char* column : task_service_columns()) EXPECT_TRUE(has(schema, column)) << column;
}

// The one record a store call answers (the test's fixtures store exactly one).
template <typename Record>
Record only(const std::vector<Record>& records) {
    // A failed expectation does not stop the test, so an empty answer must give a default record:
    // calling front() on an empty vector is undefined.
    EXPECT_EQ(records.size(), 1U);
    return records.empty() ? Record{} : records.front();
}

TEST(TableColumns, EveryOtherTablesListedColumnIsInTheSchemaAndReadIntoItsOwnMember) {
    const StoreFixture fixture;
    const ClientStore& store = fixture.store();
    store.create_delivery(
        {.task_id = "t-1", .recipient = "buyer@example.com", .pdf_path = "a.pdf"});
    // The delivery is then found by the value its task column was given.
    expect_each_column_in_its_member<model::InvoiceDelivery>(
        fixture, "invoice_deliveries", delivery_columns(), {},
        [&] { return only(store.list_task_deliveries("in task_id")); });

    store.queue_official_pdf_upload("t-1", "a.pdf", "a.pdf", 10, "sha", "r-1");
    // Only a waiting upload is listed.
    expect_each_column_in_its_member<OfficialPdfUpload>(
        fixture, "official_pdf_upload_queue", upload_columns(), {"status"},
        [&] { return only(store.list_official_pdf_uploads_for_processing(5)); });

    // Nothing needs to be kept for the caches from here on. Their list calls take no key, so even
    // the id columns can be overwritten and the row is still found.
    store.sync_subject_cache({{.id = "s-1", .name = "主体"}});
    expect_each_column_in_its_member<model::InvoiceSubject>(
        fixture, "invoice_subject_cache", subject_columns(), {},
        [&] { return only(store.list_cached_subjects()); });

    store.sync_product_cache({{.id = "p-1", .name = "服务费"}});
    expect_each_column_in_its_member<model::Product>(
        fixture, "product_cache", product_columns(), {},
        [&] { return only(store.list_cached_products()); });

    store.sync_qrcode_cache({{.id = "q-1", .name = "门店码"}});
    expect_each_column_in_its_member<model::QrCode>(
        fixture, "qrcode_cache", qrcode_columns(), {},
        [&] { return only(store.list_cached_qrcodes()); });

    // The address has to be an https one: sync_tax_regions would leave out another kind, and there
    // would be no row to update.
    store.sync_tax_regions({{.province = "安徽", .tax_url = "https://etax.anhui.example/"}});
    expect_each_column_in_its_member<model::TaxRegion>(
        fixture, "tax_region_cache", tax_region_columns(), {},
        [&] { return only(store.list_cached_tax_regions()); });

    store.sync_sidebar_announcements({{.id = "a-1", .title = "公告", .url = "https://x.example/"}});
    // An expiry that is not a time never hides the announcement.
    expect_each_column_in_its_member<model::SidebarAnnouncement>(
        fixture, "sidebar_announcements_cache", announcement_columns(), {},
        [&] { return only(store.list_sidebar_announcements()); });
}

// A merge writes each member of the service's copy into its own column, and reads it back.
TEST(TableColumns, AMergedTaskRoundTripsThroughEveryServiceColumn) {
    const StoreFixture fixture;
    InvoiceTask task{.task_id = "t-1", .status = "pending"};
    for (const Column<InvoiceTask>& column : task_columns()) {
        // Columns of other groups are passed over here and in the second loop, so this test makes
        // no claim about them.
        if (column.group != FROM_SERVICE) continue;
        if (const auto* text = std::get_if<std::string InvoiceTask::*>(&column.member)) {
            // This reads as task.*(*text): text points into the variant, the inner star yields the
            // pointer to member, and .* applies it to the task.
            task.** text = std::string("service ") + column.name;
        }
    }
    // The flag and the items are no text members, so the loop does not reach them and they are set
    // and compared by hand.
    task.invoice_subject_bank_info_preset = true;
    task.items = {{.product_name = "服务费", .amount = "1.00"}};
    fixture.store().upsert_invoice_task(task);

    SQLite::Database db = fixture.raw();
    const InvoiceTask stored = *fixture.store().get_task("t-1");
    for (const Column<InvoiceTask>& column : task_columns()) {
        if (column.group != FROM_SERVICE) continue;
        if (const auto* text = std::get_if<std::string InvoiceTask::*>(&column.member)) {
            // Both checks are needed. If writing and reading mixed up the same two columns, the
            // record would still come back equal, and only the raw column would show the mistake.
            // The query needs no WHERE clause, as the table holds one task.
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
