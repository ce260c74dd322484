// The invoice subject, product and QR code caches. Writers first create their table and its
// missing columns; readers of a cache that does not exist yet read nothing.
#include "core/clock.h"
#include "store/client_store.h"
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

InvoiceSubject read_subject(SQLite::Statement& row, bool with_synced_at) {
    InvoiceSubject s;
    s.id = text(row, "id");
    s.name = text(row, "name");
    s.tax_id = text(row, "tax_id");
    s.province = text(row, "province");
    s.bank_name = text(row, "bank_name");
    s.bank_account = text(row, "bank_account");
    s.bank_info_preset = flag(row, "bank_info_preset");
    s.contact_name = text(row, "contact_name");
    s.contact_phone = text(row, "contact_phone");
    s.is_default = flag(row, "is_default");
    if (with_synced_at) s.synced_at = text(row, "synced_at");
    return s;
}

constexpr const char* SUBJECT_COLUMNS =
    "id, name, tax_id, province, bank_name, bank_account, bank_info_preset, contact_name, "
    "contact_phone, is_default, synced_at";

// Reads the rows of an on-demand cache: nothing while the table does not exist.
template <typename Record, typename ReadRow>
std::vector<Record> read_cache(const std::filesystem::path& db_path, const char* operation,
                               OnDemandTable table, const std::string& sql,
                               const std::vector<std::string>& values, ReadRow read_row) {
    return read_transaction(db_path, operation, [&](StoreConnection& connection) {
        std::vector<Record> records;
        if (!table_exists(connection, table)) return records;
        SQLite::Statement query = connection.prepare(sql);
        int index = 1;
        for (const std::string& value : values) query.bind(index++, value);
        while (query.executeStep()) records.push_back(read_row(query));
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
        SQLite::Statement upsert = connection.prepare(
            "INSERT INTO invoice_subject_cache (id, name, tax_id, province, bank_name, "
            "bank_account, bank_info_preset, contact_name, contact_phone, is_default, synced_at, "
            "pending_sync) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0) "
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
            bind_texts(upsert,
                       {&s.id, &s.name, &s.tax_id, &s.province, &s.bank_name, &s.bank_account});
            upsert.bind(7, s.bank_info_preset ? 1 : 0);
            bind_texts(upsert, {&s.contact_name, &s.contact_phone}, 8);
            upsert.bind(10, s.is_default ? 1 : 0);
            upsert.bind(11, now);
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
    return read_cache<InvoiceSubject>(
        db_path_, "list_cached_subjects", OnDemandTable::invoice_subject_cache,
        std::string("SELECT ") + SUBJECT_COLUMNS +
            " FROM invoice_subject_cache ORDER BY is_default DESC, name ASC",
        {}, [](SQLite::Statement& row) { return read_subject(row, true); });
}

std::optional<InvoiceSubject> ClientStore::get_subject_by_name(const std::string& name) const {
    std::vector<InvoiceSubject> found = read_cache<InvoiceSubject>(
        db_path_, "get_subject_by_name", OnDemandTable::invoice_subject_cache,
        std::string("SELECT ") + SUBJECT_COLUMNS +
            " FROM invoice_subject_cache WHERE name = ? LIMIT 1",
        {name}, [](SQLite::Statement& row) { return read_subject(row, false); });
    if (found.empty()) return std::nullopt;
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
        "SELECT id, bank_name, bank_account, bank_info_preset FROM invoice_subject_cache WHERE "
        "pending_sync = 1 ORDER BY id",
        {}, [](SQLite::Statement& row) {
            return PendingSubjectUpdate{text(row, "id"), text(row, "bank_name"),
                                        text(row, "bank_account"), flag(row, "bank_info_preset")};
        });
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
        SQLite::Statement upsert = connection.prepare(
            "INSERT OR REPLACE INTO product_cache (id, name, search_keyword, spec, unit, "
            "default_quantity, default_unit_price, allow_quantity_edit, allow_price_edit, "
            "allow_amount_edit, synced_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        const std::string now = core::now_iso();
        for (const Product& p : products) {
            if (p.id.empty()) continue;
            bind_texts(upsert, {&p.id, &p.name, &p.search_keyword, &p.spec, &p.unit,
                                &p.default_quantity, &p.default_unit_price});
            upsert.bind(8, p.allow_quantity_edit ? 1 : 0);
            upsert.bind(9, p.allow_price_edit ? 1 : 0);
            upsert.bind(10, p.allow_amount_edit ? 1 : 0);
            upsert.bind(11, now);
            upsert.exec();
            upsert.reset();
        }
    });
}

std::vector<Product> ClientStore::list_cached_products() const {
    return read_cache<Product>(
        db_path_, "list_cached_products", OnDemandTable::product_cache,
        "SELECT id, name, search_keyword, spec, unit, default_quantity, default_unit_price, "
        "allow_quantity_edit, allow_price_edit, allow_amount_edit, synced_at FROM product_cache "
        "ORDER BY name ASC",
        {}, [](SQLite::Statement& row) {
            Product p;
            p.id = text(row, "id");
            p.name = text(row, "name");
            p.search_keyword = text(row, "search_keyword");
            p.spec = text(row, "spec");
            p.unit = text(row, "unit");
            p.default_quantity = text(row, "default_quantity");
            p.default_unit_price = text(row, "default_unit_price");
            p.allow_quantity_edit = flag(row, "allow_quantity_edit");
            p.allow_price_edit = flag(row, "allow_price_edit");
            p.allow_amount_edit = flag(row, "allow_amount_edit");
            p.synced_at = text(row, "synced_at");
            return p;
        });
}

void ClientStore::delete_cached_product(const std::string& product_id) const {
    write_cache(db_path_, "delete_cached_product", {OnDemandTable::product_cache},
                "DELETE FROM product_cache WHERE id = ?", product_id);
}

void ClientStore::sync_qrcode_cache(const std::vector<QrCode>& qrcodes) const {
    write_transaction(db_path_, "sync_qrcode_cache", [&](StoreConnection& connection) {
        ensure_table(connection, OnDemandTable::qrcode_cache);
        SQLite::Statement upsert = connection.prepare(
            "INSERT OR REPLACE INTO qrcode_cache (id, name, invoice_subject_id, "
            "invoice_subject_name, default_product_id, default_product_name, "
            "allow_buyer_email_blank, scan_url, synced_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        const std::string now = core::now_iso();
        for (const QrCode& q : qrcodes) {
            if (q.id.empty()) continue;
            bind_texts(upsert, {&q.id, &q.name, &q.invoice_subject_id, &q.invoice_subject_name,
                                &q.default_product_id, &q.default_product_name});
            upsert.bind(7, q.allow_buyer_email_blank ? 1 : 0);
            bind_texts(upsert, {&q.scan_url, &now}, 8);
            upsert.exec();
            upsert.reset();
        }
    });
}

std::vector<QrCode> ClientStore::list_cached_qrcodes() const {
    return read_cache<QrCode>(
        db_path_, "list_cached_qrcodes", OnDemandTable::qrcode_cache,
        "SELECT id, name, invoice_subject_id, invoice_subject_name, default_product_id, "
        "default_product_name, allow_buyer_email_blank, scan_url, synced_at FROM qrcode_cache "
        "ORDER BY name ASC",
        {}, [](SQLite::Statement& row) {
            QrCode q;
            q.id = text(row, "id");
            q.name = text(row, "name");
            q.invoice_subject_id = text(row, "invoice_subject_id");
            q.invoice_subject_name = text(row, "invoice_subject_name");
            q.default_product_id = text(row, "default_product_id");
            q.default_product_name = text(row, "default_product_name");
            q.allow_buyer_email_blank = flag(row, "allow_buyer_email_blank");
            q.scan_url = text(row, "scan_url");
            q.synced_at = text(row, "synced_at");
            return q;
        });
}

void ClientStore::delete_cached_qrcode(const std::string& qrcode_id) const {
    write_cache(db_path_, "delete_cached_qrcode", {OnDemandTable::qrcode_cache},
                "DELETE FROM qrcode_cache WHERE id = ?", qrcode_id);
}

}  // namespace kestrova::store
