// The invoice subject, product and QR code caches. Writers first create their table and its
// missing columns; readers of a cache that does not exist yet read nothing.
#include "core/clock.h"
#include "store/client_store.h"
#include "store/column_list.h"
#include "store/record_columns.h"
#include "store/schema.h"
#include "store/store_connection.h"

namespace kestrova::store {
namespace {

using model::InvoiceSubject;
using model::Product;
using model::QrCode;

void bind_texts(SQLite::Statement& statement, std::initializer_list<const std::string*> values,
                int first = 1) {
    int index = first;
    for (const std::string* value : values) statement.bind(index++, *value);
}

std::string text(SQLite::Statement& row, const char* column) {
    return row.getColumn(column).getString();
}
bool flag(SQLite::Statement& row, const char* column) {
    return row.getColumn(column).getInt() != 0;
}

// A subject's local bank change as its upload reads it.
const std::vector<Column<PendingSubjectUpdate>>& pending_subject_columns() {
    static const std::vector<Column<PendingSubjectUpdate>> COLUMNS = {
        {"id", &PendingSubjectUpdate::id},
        {"bank_name", &PendingSubjectUpdate::bank_name},
        {"bank_account", &PendingSubjectUpdate::bank_account},
        {"bank_info_preset", &PendingSubjectUpdate::bank_info_preset},
    };
    return COLUMNS;
}

// Reads the rows of an on-demand cache: nothing while the table does not exist.
template <typename Record>
std::vector<Record> read_cache(const std::filesystem::path& db_path, const char* operation,
                               OnDemandTable table, const std::vector<Column<Record>>& columns,
                               const std::string& sql, const std::vector<std::string>& values) {
    return read_transaction(db_path, operation, [&](StoreConnection& connection) {
        std::vector<Record> records;
        if (!table_exists(connection, table)) return records;
        SQLite::Statement query = connection.prepare(sql);
        int index = 1;
        for (const std::string& value : values) query.bind(index++, value);
        const RecordReader<Record> reader(query, columns);
        while (query.executeStep()) records.push_back(reader.read(query));
        return records;
    });
}

// One statement on a cache, with its table created first.
void write_cache(const std::filesystem::path& db_path, const char* operation,
                 std::initializer_list<OnDemandTable> tables, const std::string& sql,
                 const std::string& id) {
    write_transaction(db_path, operation, [&](StoreConnection& connection) {
        for (const OnDemandTable table : tables) ensure_table(connection, table);
        SQLite::Statement statement = connection.prepare(sql);
        statement.bind(1, id);
        statement.exec();
    });
}

}  // namespace

void ClientStore::sync_subject_cache(const std::vector<InvoiceSubject>& subjects) const {
    for (const InvoiceSubject& subject : subjects) {
        if (subject.id.empty()) throw StoreError("service invoice subject without public_id");
    }
    write_transaction(db_path_, "sync_subject_cache", [&](StoreConnection& connection) {
        ensure_table(connection, OnDemandTable::invoice_subject_cache);
        const std::vector<const char*> columns = column_names<InvoiceSubject>(subject_columns());
        SQLite::Statement upsert = connection.prepare(
            "INSERT INTO invoice_subject_cache (" + column_list(columns) +
            ", pending_sync) VALUES (" + placeholders(columns.size()) +
            ", 0) "
            "ON CONFLICT(id) DO UPDATE SET name = excluded.name, tax_id = excluded.tax_id, "
            "province = excluded.province, "
            "bank_name = CASE WHEN pending_sync = 0 AND excluded.bank_name <> '' THEN "
            "excluded.bank_name ELSE bank_name END, "
            "bank_account = CASE WHEN pending_sync = 0 AND excluded.bank_account <> '' THEN "
            "excluded.bank_account ELSE bank_account END, "
            "bank_info_preset = CASE WHEN pending_sync = 0 THEN excluded.bank_info_preset ELSE "
            "bank_info_preset END, "
            "contact_name = excluded.contact_name, "
            "contact_phone = excluded.contact_phone, is_default = excluded.is_default, "
            "synced_at = excluded.synced_at");
        // A local bank change waiting for upload is what open tasks get too.
        SQLite::Statement pending_bank = connection.prepare(
            "SELECT bank_name, bank_account, bank_info_preset FROM invoice_subject_cache "
            "WHERE id = ? AND pending_sync = 1");
        // Failed tasks are updated too: they can be issued again.
        SQLite::Statement copy_to_tasks = connection.prepare(
            "UPDATE invoice_tasks SET invoice_subject_name = ?, invoice_subject_tax_id = ?, "
            "invoice_subject_province = ?, invoice_subject_bank_info_preset = ?, "
            "invoice_subject_bank_name = CASE WHEN ? <> '' THEN ? ELSE invoice_subject_bank_name "
            "END, "
            "invoice_subject_bank_account = CASE WHEN ? <> '' THEN ? ELSE "
            "invoice_subject_bank_account END, "
            "updated_at = ? WHERE invoice_subject_id = ? AND status NOT IN ('success', "
            "'cancelled', 'need_manual')");
        const std::string now = core::now_iso();
        for (const InvoiceSubject& s : subjects) {
            bind_columns<InvoiceSubject>(upsert, with_synced_at(s, now), subject_columns(), 1);
            upsert.exec();
            upsert.reset();

            InvoiceSubject copied = s;
            pending_bank.bind(1, s.id);
            if (pending_bank.executeStep()) {
                copied.bank_name = text(pending_bank, "bank_name");
                copied.bank_account = text(pending_bank, "bank_account");
                copied.bank_info_preset = flag(pending_bank, "bank_info_preset");
            }
            pending_bank.reset();

            bind_texts(copy_to_tasks, {&copied.name, &copied.tax_id, &copied.province});
            copy_to_tasks.bind(4, copied.bank_info_preset ? 1 : 0);
            bind_texts(copy_to_tasks,
                       {&copied.bank_name, &copied.bank_name, &copied.bank_account,
                        &copied.bank_account, &now, &copied.id},
                       5);
            copy_to_tasks.exec();
            copy_to_tasks.reset();
        }
    });
}

std::vector<InvoiceSubject> ClientStore::list_cached_subjects() const {
    return read_cache<InvoiceSubject>(db_path_, "list_cached_subjects",
                                      OnDemandTable::invoice_subject_cache, subject_columns(),
                                      select_statement(subject_columns(), "invoice_subject_cache",
                                                       " ORDER BY is_default DESC, name ASC"),
                                      {});
}

std::optional<InvoiceSubject> ClientStore::get_subject_by_name(const std::string& name) const {
    std::vector<InvoiceSubject> found = read_cache<InvoiceSubject>(
        db_path_, "get_subject_by_name", OnDemandTable::invoice_subject_cache, subject_columns(),
        select_statement(subject_columns(), "invoice_subject_cache", " WHERE name = ? LIMIT 1"),
        {name});
    if (found.empty()) return std::nullopt;
    // A subject found by name answers what it is, not when it was refreshed.
    found.front().synced_at.clear();
    return std::move(found.front());
}

void ClientStore::save_default_subject(const std::string& subject_id) const {
    write_transaction(db_path_, "save_default_subject", [&](StoreConnection& connection) {
        ensure_table(connection, OnDemandTable::invoice_subject_cache);
        SQLite::Statement setting = connection.prepare(
            "INSERT INTO settings (key, value) VALUES ('default_subject_id', ?) "
            "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
        setting.bind(1, subject_id);
        setting.exec();
        SQLite::Statement flags = connection.prepare(
            "UPDATE invoice_subject_cache SET is_default = CASE WHEN id = ? THEN 1 ELSE 0 END");
        flags.bind(1, subject_id);
        flags.exec();
    });
}

void ClientStore::update_subject_cache(const std::string& subject_id, const std::string& bank_name,
                                       const std::string& bank_account,
                                       bool bank_info_preset) const {
    write_transaction(db_path_, "update_subject_cache", [&](StoreConnection& connection) {
        ensure_table(connection, OnDemandTable::invoice_subject_cache);
        SQLite::Statement update = connection.prepare(
            "UPDATE invoice_subject_cache SET bank_name = CASE WHEN ? <> '' THEN ? ELSE bank_name "
            "END, bank_account = CASE WHEN ? <> '' THEN ? ELSE bank_account END, "
            "bank_info_preset = ?, pending_sync = 1, synced_at = ? WHERE id = ?");
        bind_texts(update, {&bank_name, &bank_name, &bank_account, &bank_account});
        update.bind(5, bank_info_preset ? 1 : 0);
        update.bind(6, core::now_iso());
        update.bind(7, subject_id);
        update.exec();
    });
}

std::vector<PendingSubjectUpdate> ClientStore::get_pending_subject_updates() const {
    return read_cache<PendingSubjectUpdate>(
        db_path_, "get_pending_subject_updates", OnDemandTable::invoice_subject_cache,
        pending_subject_columns(),
        select_statement(pending_subject_columns(), "invoice_subject_cache",
                         " WHERE pending_sync = 1 ORDER BY id"),
        {});
}

void ClientStore::mark_subject_synced(const std::string& subject_id) const {
    write_cache(db_path_, "mark_subject_synced", {OnDemandTable::invoice_subject_cache},
                "UPDATE invoice_subject_cache SET pending_sync = 0 WHERE id = ?", subject_id);
}

void ClientStore::mark_subject_synced(const PendingSubjectUpdate& sent) const {
    write_transaction(db_path_, "mark_subject_synced", [&](StoreConnection& connection) {
        ensure_table(connection, OnDemandTable::invoice_subject_cache);
        SQLite::Statement update = connection.prepare(
            "UPDATE invoice_subject_cache SET pending_sync = 0 WHERE id = ? AND "
            "IFNULL(bank_name, '') = ? AND IFNULL(bank_account, '') = ? AND "
            "IFNULL(bank_info_preset, 0) = ?");
        update.bind(1, sent.id);
        update.bind(2, sent.bank_name);
        update.bind(3, sent.bank_account);
        update.bind(4, sent.bank_info_preset ? 1 : 0);
        update.exec();
    });
}

void ClientStore::delete_cached_subject(const std::string& subject_id) const {
    write_transaction(db_path_, "delete_cached_subject", [&](StoreConnection& connection) {
        ensure_table(connection, OnDemandTable::invoice_subject_cache);
        ensure_table(connection, OnDemandTable::qrcode_cache);
        for (const char* sql :
             {"DELETE FROM qrcode_cache WHERE invoice_subject_id = ?",
              "DELETE FROM invoice_subject_cache WHERE id = ?",
              "DELETE FROM settings WHERE key = 'default_subject_id' AND value = ?"}) {
            SQLite::Statement remove = connection.prepare(sql);
            remove.bind(1, subject_id);
            remove.exec();
        }
    });
}

void ClientStore::sync_product_cache(const std::vector<Product>& products) const {
    write_transaction(db_path_, "sync_product_cache", [&](StoreConnection& connection) {
        ensure_table(connection, OnDemandTable::product_cache);
        SQLite::Statement upsert =
            connection.prepare(replace_statement(product_columns(), "product_cache"));
        const std::string now = core::now_iso();
        for (const Product& p : products) {
            if (p.id.empty()) continue;
            bind_columns<Product>(upsert, with_synced_at(p, now), product_columns(), 1);
            upsert.exec();
            upsert.reset();
        }
    });
}

std::vector<Product> ClientStore::list_cached_products() const {
    return read_cache<Product>(
        db_path_, "list_cached_products", OnDemandTable::product_cache, product_columns(),
        select_statement(product_columns(), "product_cache", " ORDER BY name ASC"), {});
}

void ClientStore::delete_cached_product(const std::string& product_id) const {
    write_cache(db_path_, "delete_cached_product", {OnDemandTable::product_cache},
                "DELETE FROM product_cache WHERE id = ?", product_id);
}

void ClientStore::sync_qrcode_cache(const std::vector<QrCode>& qrcodes) const {
    write_transaction(db_path_, "sync_qrcode_cache", [&](StoreConnection& connection) {
        ensure_table(connection, OnDemandTable::qrcode_cache);
        SQLite::Statement upsert =
            connection.prepare(replace_statement(qrcode_columns(), "qrcode_cache"));
        const std::string now = core::now_iso();
        for (const QrCode& q : qrcodes) {
            if (q.id.empty()) continue;
            bind_columns<QrCode>(upsert, with_synced_at(q, now), qrcode_columns(), 1);
            upsert.exec();
            upsert.reset();
        }
    });
}

std::vector<QrCode> ClientStore::list_cached_qrcodes() const {
    return read_cache<QrCode>(
        db_path_, "list_cached_qrcodes", OnDemandTable::qrcode_cache, qrcode_columns(),
        select_statement(qrcode_columns(), "qrcode_cache", " ORDER BY name ASC"), {});
}

void ClientStore::delete_cached_qrcode(const std::string& qrcode_id) const {
    write_cache(db_path_, "delete_cached_qrcode", {OnDemandTable::qrcode_cache},
                "DELETE FROM qrcode_cache WHERE id = ?", qrcode_id);
}

}  // namespace kestrova::store
