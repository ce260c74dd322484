// The invoice subject, product and QR code caches. Every operation first creates its table and
// missing columns, so each one runs as a writer.
#include "core/clock.h"
#include "core/json_fields.h"
#include "store/client_store.h"
#include "store/schema.h"
#include "store/store_connection.h"

namespace kestrova::store {
namespace {

using Mode = StoreConnection::Mode;

void bind_texts(SQLite::Statement& statement, std::initializer_list<const std::string*> values,
                int first = 1) {
    int index = first;
    for (const std::string* value : values) statement.bind(index++, *value);
}

std::string text(SQLite::Statement& row, const char* column) {
    return row.getColumn(column).getString();
}
int integer(SQLite::Statement& row, const char* column) { return row.getColumn(column).getInt(); }

InvoiceSubject read_subject(SQLite::Statement& row, bool with_synced_at) {
    InvoiceSubject s;
    s.id = text(row, "id");
    s.name = text(row, "name");
    s.tax_id = text(row, "tax_id");
    s.province = text(row, "province");
    s.bank_name = text(row, "bank_name");
    s.bank_account = text(row, "bank_account");
    s.bank_info_preset = integer(row, "bank_info_preset");
    s.contact_name = text(row, "contact_name");
    s.contact_phone = text(row, "contact_phone");
    s.is_default = integer(row, "is_default");
    if (with_synced_at) s.synced_at = text(row, "synced_at");
    return s;
}

constexpr const char* SUBJECT_COLUMNS =
    "id, name, tax_id, province, bank_name, bank_account, bank_info_preset, contact_name, "
    "contact_phone, is_default, "
    "synced_at";

}  // namespace

void ClientStore::sync_subject_cache(const nlohmann::json& subjects) const {
    if (!subjects.is_array()) return;
    StoreConnection connection(db_path_, Mode::write);
    ensure_table(connection, OnDemandTable::invoice_subject_cache);
    SQLite::Statement upsert = connection.prepare(
        "INSERT INTO invoice_subject_cache (id, name, tax_id, province, bank_name, bank_account, "
        "bank_info_preset, "
        "contact_name, contact_phone, is_default, synced_at, pending_sync) VALUES (?, ?, ?, ?, ?, "
        "?, ?, ?, ?, ?, ?, 0) "
        "ON CONFLICT(id) DO UPDATE SET name = excluded.name, tax_id = excluded.tax_id, province = "
        "excluded.province, "
        "bank_name = CASE WHEN excluded.bank_name <> '' THEN excluded.bank_name ELSE bank_name "
        "END, "
        "bank_account = CASE WHEN excluded.bank_account <> '' THEN excluded.bank_account ELSE "
        "bank_account END, "
        "bank_info_preset = excluded.bank_info_preset, contact_name = excluded.contact_name, "
        "contact_phone = excluded.contact_phone, is_default = excluded.is_default, synced_at = "
        "excluded.synced_at");
    // Failed tasks are updated too: they can be issued again.
    SQLite::Statement copy_to_tasks = connection.prepare(
        "UPDATE invoice_tasks SET invoice_subject_name = ?, invoice_subject_tax_id = ?, "
        "invoice_subject_province = ?, "
        "invoice_subject_bank_info_preset = ?, "
        "invoice_subject_bank_name = CASE WHEN ? <> '' THEN ? ELSE invoice_subject_bank_name END, "
        "invoice_subject_bank_account = CASE WHEN ? <> '' THEN ? ELSE invoice_subject_bank_account "
        "END, "
        "updated_at = ? WHERE invoice_subject_id = ? AND status NOT IN ('success', 'cancelled', "
        "'need_manual')");
    const std::string now = core::now_iso();
    for (const nlohmann::json& item : subjects) {
        const std::string public_id = core::text_field(item, "public_id");
        if (public_id.empty()) throw StoreError("service invoice subject without public_id");
        InvoiceSubject s = item.get<InvoiceSubject>();
        s.id = public_id;
        bind_texts(upsert, {&s.id, &s.name, &s.tax_id, &s.province, &s.bank_name, &s.bank_account});
        upsert.bind(7, s.bank_info_preset);
        bind_texts(upsert, {&s.contact_name, &s.contact_phone}, 8);
        upsert.bind(10, s.is_default);
        upsert.bind(11, now);
        upsert.exec();
        upsert.reset();

        bind_texts(copy_to_tasks, {&s.name, &s.tax_id, &s.province});
        copy_to_tasks.bind(4, s.bank_info_preset);
        bind_texts(copy_to_tasks,
                   {&s.bank_name, &s.bank_name, &s.bank_account, &s.bank_account, &now, &s.id}, 5);
        copy_to_tasks.exec();
        copy_to_tasks.reset();
    }
    connection.commit();
}

std::vector<InvoiceSubject> ClientStore::list_cached_subjects() const {
    StoreConnection connection(db_path_, Mode::write);
    ensure_table(connection, OnDemandTable::invoice_subject_cache);
    SQLite::Statement query =
        connection.prepare(std::string("SELECT ") + SUBJECT_COLUMNS +
                           " FROM invoice_subject_cache ORDER BY is_default DESC, name ASC");
    std::vector<InvoiceSubject> subjects;
    while (query.executeStep()) subjects.push_back(read_subject(query, true));
    connection.commit();
    return subjects;
}

std::optional<InvoiceSubject> ClientStore::get_subject_by_name(const std::string& name) const {
    StoreConnection connection(db_path_, Mode::write);
    ensure_table(connection, OnDemandTable::invoice_subject_cache);
    SQLite::Statement query =
        connection.prepare(std::string("SELECT ") + SUBJECT_COLUMNS +
                           " FROM invoice_subject_cache WHERE name = ? LIMIT 1");
    query.bind(1, name);
    std::optional<InvoiceSubject> subject;
    if (query.executeStep()) subject = read_subject(query, false);
    connection.commit();
    return subject;
}

void ClientStore::save_default_subject(const std::string& subject_id) const {
    StoreConnection connection(db_path_, Mode::write);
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
    connection.commit();
}

void ClientStore::update_subject_cache(const std::string& subject_id, const std::string& bank_name,
                                       const std::string& bank_account,
                                       bool bank_info_preset) const {
    StoreConnection connection(db_path_, Mode::write);
    ensure_table(connection, OnDemandTable::invoice_subject_cache);
    SQLite::Statement update = connection.prepare(
        "UPDATE invoice_subject_cache SET bank_name = CASE WHEN ? <> '' THEN ? ELSE bank_name END, "
        "bank_account = CASE WHEN ? <> '' THEN ? ELSE bank_account END, bank_info_preset = ?, "
        "pending_sync = 1, "
        "synced_at = ? WHERE id = ?");
    bind_texts(update, {&bank_name, &bank_name, &bank_account, &bank_account});
    update.bind(5, bank_info_preset ? 1 : 0);
    update.bind(6, core::now_iso());
    update.bind(7, subject_id);
    update.exec();
    connection.commit();
}

std::vector<PendingSubjectUpdate> ClientStore::get_pending_subject_updates() const {
    StoreConnection connection(db_path_, Mode::write);
    ensure_table(connection, OnDemandTable::invoice_subject_cache);
    SQLite::Statement query = connection.prepare(
        "SELECT id, bank_name, bank_account, bank_info_preset FROM invoice_subject_cache WHERE "
        "pending_sync = 1 "
        "ORDER BY id");
    std::vector<PendingSubjectUpdate> updates;
    while (query.executeStep()) {
        updates.push_back(PendingSubjectUpdate{text(query, "id"), text(query, "bank_name"),
                                               text(query, "bank_account"),
                                               integer(query, "bank_info_preset")});
    }
    connection.commit();
    return updates;
}

void ClientStore::mark_subject_synced(const std::string& subject_id) const {
    StoreConnection connection(db_path_, Mode::write);
    ensure_table(connection, OnDemandTable::invoice_subject_cache);
    SQLite::Statement update =
        connection.prepare("UPDATE invoice_subject_cache SET pending_sync = 0 WHERE id = ?");
    update.bind(1, subject_id);
    update.exec();
    connection.commit();
}

void ClientStore::delete_cached_subject(const std::string& subject_id) const {
    StoreConnection connection(db_path_, Mode::write);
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
    connection.commit();
}

void ClientStore::sync_product_cache(const nlohmann::json& products) const {
    if (!products.is_array()) return;
    StoreConnection connection(db_path_, Mode::write);
    ensure_table(connection, OnDemandTable::product_cache);
    SQLite::Statement upsert = connection.prepare(
        "INSERT OR REPLACE INTO product_cache (id, name, search_keyword, spec, unit, "
        "default_quantity, "
        "default_unit_price, allow_quantity_edit, allow_price_edit, allow_amount_edit, synced_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const std::string now = core::now_iso();
    for (const nlohmann::json& item : products) {
        if (!item.is_object()) continue;
        const Product p = item.get<Product>();
        if (p.id.empty()) continue;
        bind_texts(upsert, {&p.id, &p.name, &p.search_keyword, &p.spec, &p.unit,
                            &p.default_quantity, &p.default_unit_price});
        upsert.bind(8, p.allow_quantity_edit);
        upsert.bind(9, p.allow_price_edit);
        upsert.bind(10, p.allow_amount_edit);
        upsert.bind(11, now);
        upsert.exec();
        upsert.reset();
    }
    connection.commit();
}

std::vector<Product> ClientStore::list_cached_products() const {
    StoreConnection connection(db_path_, Mode::write);
    ensure_table(connection, OnDemandTable::product_cache);
    SQLite::Statement query = connection.prepare(
        "SELECT id, name, search_keyword, spec, unit, default_quantity, default_unit_price, "
        "allow_quantity_edit, "
        "allow_price_edit, allow_amount_edit, synced_at FROM product_cache ORDER BY name ASC");
    std::vector<Product> products;
    while (query.executeStep()) {
        Product p;
        p.id = text(query, "id");
        p.name = text(query, "name");
        p.search_keyword = text(query, "search_keyword");
        p.spec = text(query, "spec");
        p.unit = text(query, "unit");
        p.default_quantity = text(query, "default_quantity");
        p.default_unit_price = text(query, "default_unit_price");
        p.allow_quantity_edit = integer(query, "allow_quantity_edit");
        p.allow_price_edit = integer(query, "allow_price_edit");
        p.allow_amount_edit = integer(query, "allow_amount_edit");
        p.synced_at = text(query, "synced_at");
        products.push_back(std::move(p));
    }
    connection.commit();
    return products;
}

void ClientStore::delete_cached_product(const std::string& product_id) const {
    StoreConnection connection(db_path_, Mode::write);
    ensure_table(connection, OnDemandTable::product_cache);
    SQLite::Statement remove = connection.prepare("DELETE FROM product_cache WHERE id = ?");
    remove.bind(1, product_id);
    remove.exec();
    connection.commit();
}

void ClientStore::sync_qrcode_cache(const nlohmann::json& qrcodes) const {
    if (!qrcodes.is_array()) return;
    StoreConnection connection(db_path_, Mode::write);
    ensure_table(connection, OnDemandTable::qrcode_cache);
    SQLite::Statement upsert = connection.prepare(
        "INSERT OR REPLACE INTO qrcode_cache (id, name, invoice_subject_id, invoice_subject_name, "
        "default_product_id, "
        "default_product_name, allow_buyer_email_blank, scan_url, synced_at) VALUES (?, ?, ?, ?, "
        "?, ?, ?, ?, ?)");
    const std::string now = core::now_iso();
    for (const nlohmann::json& item : qrcodes) {
        if (!item.is_object()) continue;
        const QrCode q = item.get<QrCode>();
        if (q.id.empty()) continue;
        bind_texts(upsert, {&q.id, &q.name, &q.invoice_subject_id, &q.invoice_subject_name,
                            &q.default_product_id, &q.default_product_name});
        upsert.bind(7, q.allow_buyer_email_blank);
        bind_texts(upsert, {&q.scan_url, &now}, 8);
        upsert.exec();
        upsert.reset();
    }
    connection.commit();
}

std::vector<QrCode> ClientStore::list_cached_qrcodes() const {
    StoreConnection connection(db_path_, Mode::write);
    ensure_table(connection, OnDemandTable::qrcode_cache);
    SQLite::Statement query = connection.prepare(
        "SELECT id, name, invoice_subject_id, invoice_subject_name, default_product_id, "
        "default_product_name, "
        "allow_buyer_email_blank, scan_url, synced_at FROM qrcode_cache ORDER BY name ASC");
    std::vector<QrCode> qrcodes;
    while (query.executeStep()) {
        QrCode q;
        q.id = text(query, "id");
        q.name = text(query, "name");
        q.invoice_subject_id = text(query, "invoice_subject_id");
        q.invoice_subject_name = text(query, "invoice_subject_name");
        q.default_product_id = text(query, "default_product_id");
        q.default_product_name = text(query, "default_product_name");
        q.allow_buyer_email_blank = integer(query, "allow_buyer_email_blank");
        q.scan_url = text(query, "scan_url");
        q.synced_at = text(query, "synced_at");
        qrcodes.push_back(std::move(q));
    }
    connection.commit();
    return qrcodes;
}

void ClientStore::delete_cached_qrcode(const std::string& qrcode_id) const {
    StoreConnection connection(db_path_, Mode::write);
    ensure_table(connection, OnDemandTable::qrcode_cache);
    SQLite::Statement remove = connection.prepare("DELETE FROM qrcode_cache WHERE id = ?");
    remove.bind(1, qrcode_id);
    remove.exec();
    connection.commit();
}

}  // namespace kestrova::store
