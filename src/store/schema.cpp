#include "store/schema.h"

#include <algorithm>
#include <span>

#include "store/store_connection.h"
#include "store/task_lines.h"

namespace kestrova::store {
namespace {

// One column that an existing table may lack. The definition goes into ALTER TABLE ADD COLUMN,
// where SQLite refuses PRIMARY KEY and UNIQUE and needs a non-null default for NOT NULL, because
// existing rows must get a value.
struct ColumnAddition {
    const char* column;
    const char* definition;
};

// The span does not own its entries, so they must have static storage like the arrays below.
struct TableSpec {
    const char* name;
    const char* create_sql;
    std::span<const ColumnAddition> additions;
};

constexpr const char* SETTINGS_SQL = R"(CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL))";

constexpr const char* INVOICE_REQUESTS_SQL = R"(CREATE TABLE IF NOT EXISTS invoice_requests (
    id TEXT PRIMARY KEY,
    invoice_subject_id TEXT DEFAULT '',
    payload_json TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'submitted',
    seen_at TEXT NOT NULL,
    updated_at TEXT NOT NULL))";

// UNIQUE on local_operation_id stops the same operation from being queued twice, while one request
// may have several rows. AUTOINCREMENT does not reuse the ids of deleted rows.
constexpr const char* APPROVAL_QUEUE_SQL = R"(CREATE TABLE IF NOT EXISTS approval_queue (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    local_operation_id TEXT NOT NULL UNIQUE,
    request_id TEXT NOT NULL,
    payload_json TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'queued',
    attempts INTEGER NOT NULL DEFAULT 0,
    last_error TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL))";

// The three issue_hold columns are not in this statement: even a new file gets them from
// TASK_ADDITIONS. Amounts are TEXT, which keeps the digits as written instead of turning them into
// floating point.
constexpr const char* INVOICE_TASKS_SQL = R"(CREATE TABLE IF NOT EXISTS invoice_tasks (
    task_id TEXT PRIMARY KEY,
    buyer_name TEXT NOT NULL,
    buyer_tax_id TEXT NOT NULL,
    buyer_email TEXT DEFAULT '',
    total_amount TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'pending',
    sync_status TEXT NOT NULL DEFAULT 'local',
    invoice_subject_id TEXT DEFAULT '',
    invoice_subject_name TEXT DEFAULT '',
    invoice_subject_tax_id TEXT DEFAULT '',
    invoice_subject_province TEXT DEFAULT '',
    invoice_subject_bank_name TEXT DEFAULT '',
    invoice_subject_bank_account TEXT DEFAULT '',
    invoice_subject_bank_info_preset INTEGER NOT NULL DEFAULT 0,
    items_json TEXT DEFAULT '[]',
    note TEXT DEFAULT '',
    invoice_number TEXT DEFAULT '',
    local_pdf_path TEXT DEFAULT '',
    failure_reason TEXT DEFAULT '',
    finished_at TEXT DEFAULT '',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL))";

constexpr const char* UPLOAD_QUEUE_SQL = R"(CREATE TABLE IF NOT EXISTS official_pdf_upload_queue (
    task_id TEXT PRIMARY KEY,
    pdf_path TEXT NOT NULL,
    file_name TEXT NOT NULL,
    file_size INTEGER NOT NULL DEFAULT 0,
    sha256 TEXT NOT NULL,
    reservation_id TEXT DEFAULT '',
    qiniu_key TEXT DEFAULT '',
    status TEXT NOT NULL DEFAULT 'pending',
    attempts INTEGER NOT NULL DEFAULT 0,
    last_error TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL))";

// One invoice on its way to one buyer's address (see model/invoice_delivery.h).
constexpr const char* DELIVERIES_SQL = R"(CREATE TABLE IF NOT EXISTS invoice_deliveries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    task_id TEXT NOT NULL,
    recipient TEXT NOT NULL,
    channel TEXT NOT NULL,
    state TEXT NOT NULL DEFAULT 'waiting',
    purpose TEXT NOT NULL DEFAULT 'issue',
    pdf_path TEXT NOT NULL DEFAULT '',
    attempts INTEGER NOT NULL DEFAULT 0,
    last_attempt_at TEXT NOT NULL DEFAULT '',
    next_attempt_at TEXT NOT NULL DEFAULT '',
    failing_since TEXT NOT NULL DEFAULT '',
    last_reply TEXT NOT NULL DEFAULT '',
    failure_reason TEXT NOT NULL DEFAULT '',
    message_id TEXT NOT NULL DEFAULT '',
    reservation_id TEXT NOT NULL DEFAULT '',
    sent_at TEXT NOT NULL DEFAULT '',
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL))";

constexpr const char* DELIVERIES_INDEX_SQL =
    "CREATE INDEX IF NOT EXISTS invoice_deliveries_task ON invoice_deliveries (task_id, id)";

constexpr const char* TAX_REGION_SQL = R"(CREATE TABLE IF NOT EXISTS tax_region_cache (
    province TEXT PRIMARY KEY,
    tax_url TEXT NOT NULL,
    synced_at TEXT NOT NULL))";

constexpr const char* ANNOUNCEMENTS_SQL =
    R"(CREATE TABLE IF NOT EXISTS sidebar_announcements_cache (
    id TEXT PRIMARY KEY,
    title TEXT NOT NULL,
    url TEXT NOT NULL,
    is_pinned INTEGER NOT NULL DEFAULT 0,
    pin_order INTEGER NOT NULL DEFAULT 0,
    active_until TEXT DEFAULT '',
    published_at TEXT DEFAULT '',
    synced_at TEXT NOT NULL))";

// The later columns stand both here, for a new table, and in SUBJECT_CACHE_ADDITIONS, for an
// existing one. Keep the two definitions of a column the same.
constexpr const char* SUBJECT_CACHE_SQL = R"(CREATE TABLE IF NOT EXISTS invoice_subject_cache (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    tax_id TEXT DEFAULT '',
    province TEXT DEFAULT '',
    bank_name TEXT DEFAULT '',
    bank_account TEXT DEFAULT '',
    bank_info_preset INTEGER NOT NULL DEFAULT 0,
    contact_name TEXT DEFAULT '',
    contact_phone TEXT DEFAULT '',
    is_default INTEGER NOT NULL DEFAULT 0,
    synced_at TEXT NOT NULL,
    pending_sync INTEGER NOT NULL DEFAULT 0))";

// No additions list goes with this table, so a column added only to this statement would not reach
// files that already have the table.
constexpr const char* PRODUCT_CACHE_SQL = R"(CREATE TABLE IF NOT EXISTS product_cache (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    search_keyword TEXT DEFAULT '',
    spec TEXT DEFAULT '',
    unit TEXT DEFAULT '项',
    default_quantity TEXT DEFAULT '1',
    default_unit_price TEXT DEFAULT '0',
    allow_quantity_edit INTEGER NOT NULL DEFAULT 0,
    allow_price_edit INTEGER NOT NULL DEFAULT 1,
    allow_amount_edit INTEGER NOT NULL DEFAULT 1,
    synced_at TEXT NOT NULL))";

constexpr const char* QRCODE_CACHE_SQL = R"(CREATE TABLE IF NOT EXISTS qrcode_cache (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    invoice_subject_id TEXT DEFAULT '',
    invoice_subject_name TEXT DEFAULT '',
    default_product_id TEXT DEFAULT '',
    default_product_name TEXT DEFAULT '',
    allow_buyer_email_blank INTEGER NOT NULL DEFAULT 0,
    scan_url TEXT DEFAULT '',
    synced_at TEXT NOT NULL))";

// The history list's order (finish time, else update time, else creation time, newest first;
// ties by creation time), so that a page is read along the index instead of sorting the whole
// table. The index also holds every other column the page selection reads (status and the
// subject for the filter, the two times the order is computed from), so skipping to a deep page
// touches the index alone and never the table rows. Extra indexes are invisible to stored files
// and earlier releases.
constexpr const char* HISTORY_INDEX_SQL =
    "CREATE INDEX IF NOT EXISTS invoice_tasks_history_page ON invoice_tasks ("
    "COALESCE(NULLIF(finished_at, ''), NULLIF(updated_at, ''), created_at) DESC, "
    "created_at DESC, invoice_subject_id, status, finished_at, updated_at) "
    "WHERE status NOT IN ('pending', 'locked', 'running')";

// The waiting tasks the tasks section lists after each status change, in its order, without
// reading the finished ones, however many the store holds. The list's condition repeats this
// WHERE term so that SQLite may use the index.
constexpr const char* WAITING_INDEX_SQL =
    "CREATE INDEX IF NOT EXISTS invoice_tasks_waiting ON invoice_tasks ("
    "created_at DESC, updated_at DESC) WHERE status IN ('pending', 'locked', 'running')";

// The first history index of this client, which the one above replaces.
constexpr const char* OLD_HISTORY_INDEX_SQL = "DROP INDEX IF EXISTS invoice_tasks_history_order";

constexpr ColumnAddition REQUEST_ADDITIONS[] = {
    {"invoice_subject_id", "TEXT DEFAULT ''"},
};

constexpr ColumnAddition TASK_ADDITIONS[] = {
    {"invoice_subject_id", "TEXT DEFAULT ''"},
    {"invoice_subject_bank_name", "TEXT DEFAULT ''"},
    {"invoice_subject_bank_account", "TEXT DEFAULT ''"},
    {"invoice_subject_bank_info_preset", "INTEGER NOT NULL DEFAULT 0"},
    {"finished_at", "TEXT DEFAULT ''"},
    // The hold of a task whose invoice may have been issued; earlier releases ignore them.
    {"issue_hold", "TEXT NOT NULL DEFAULT ''"},
    {"issue_hold_reason", "TEXT NOT NULL DEFAULT ''"},
    {"issue_hold_invoice_number", "TEXT NOT NULL DEFAULT ''"},
    // When the held attempt pressed its submission: where the look-up on the site starts.
    {"issue_hold_pressed_at", "TEXT NOT NULL DEFAULT ''"},
    // Why the last upload of the task's result or edits failed; failure_reason stays the issuing's.
    {"upload_error", "TEXT NOT NULL DEFAULT ''"},
    // When the merchant last gave the task a new address the service cannot be told of (a resend
    // from the history); a service copy older than that keeps the local address.
    {"buyer_email_changed_at", "TEXT NOT NULL DEFAULT ''"},
};

constexpr ColumnAddition SUBJECT_CACHE_ADDITIONS[] = {
    {"contact_name", "TEXT DEFAULT ''"},
    {"contact_phone", "TEXT DEFAULT ''"},
    {"is_default", "INTEGER NOT NULL DEFAULT 0"},
    {"bank_info_preset", "INTEGER NOT NULL DEFAULT 0"},
};

constexpr ColumnAddition QRCODE_CACHE_ADDITIONS[] = {
    {"default_product_id", "TEXT DEFAULT ''"},
    {"default_product_name", "TEXT DEFAULT ''"},
    {"allow_buyer_email_blank", "INTEGER NOT NULL DEFAULT 0"},
};

// The statics live until the program ends, so the returned reference stays valid for callers.
const TableSpec& spec_of(OnDemandTable table) {
    static const TableSpec UPLOAD_QUEUE{"official_pdf_upload_queue", UPLOAD_QUEUE_SQL, {}};
    static const TableSpec TAX_REGIONS{"tax_region_cache", TAX_REGION_SQL, {}};
    static const TableSpec ANNOUNCEMENTS{"sidebar_announcements_cache", ANNOUNCEMENTS_SQL, {}};
    static const TableSpec SUBJECTS{"invoice_subject_cache", SUBJECT_CACHE_SQL,
                                    SUBJECT_CACHE_ADDITIONS};
    static const TableSpec PRODUCTS{"product_cache", PRODUCT_CACHE_SQL, {}};
    static const TableSpec QRCODES{"qrcode_cache", QRCODE_CACHE_SQL, QRCODE_CACHE_ADDITIONS};
    switch (table) {
        case OnDemandTable::official_pdf_upload_queue:
            return UPLOAD_QUEUE;
        case OnDemandTable::tax_region_cache:
            return TAX_REGIONS;
        case OnDemandTable::sidebar_announcements_cache:
            return ANNOUNCEMENTS;
        case OnDemandTable::invoice_subject_cache:
            return SUBJECTS;
        case OnDemandTable::product_cache:
            return PRODUCTS;
        case OnDemandTable::qrcode_cache:
            return QRCODES;
    }
    // Not reached for the enumerators listed above. A new one needs its own case, or it would get
    // the upload queue's spec.
    return UPLOAD_QUEUE;
}

// Table and column names come only from the fixed lists above, never from outside input.
void add_missing_columns(StoreConnection& connection, const char* table,
                         std::span<const ColumnAddition> additions) {
    if (additions.empty()) return;
    // The table must exist by now: a missing one gives an empty list here, and the ALTER TABLE
    // below would then fail.
    const std::vector<std::string> existing = table_columns(connection, table);
    for (const ColumnAddition& addition : additions) {
        // This comparison minds case, whereas SQLite ignores it in column names, so a name spelled
        // differently here would lead to a duplicate column error.
        if (std::find(existing.begin(), existing.end(), addition.column) != existing.end())
            continue;
        connection.execute(std::string("ALTER TABLE ") + table + " ADD COLUMN " + addition.column +
                           " " + addition.definition);
    }
}

}  // namespace

std::vector<std::string> table_columns(StoreConnection& connection, const std::string& table) {
    SQLite::Statement query = connection.prepare("SELECT name FROM pragma_table_info(?)");
    query.bind(1, table);
    std::vector<std::string> columns;
    while (query.executeStep()) columns.push_back(query.getColumn(0).getString());
    return columns;
}

void create_open_time_schema(StoreConnection& connection) {
    connection.execute(SETTINGS_SQL);
    connection.execute(INVOICE_REQUESTS_SQL);
    connection.execute(APPROVAL_QUEUE_SQL);
    connection.execute(INVOICE_TASKS_SQL);
    connection.execute(DELIVERIES_SQL);
    connection.execute(DELIVERIES_INDEX_SQL);
    add_missing_columns(connection, "invoice_requests", REQUEST_ADDITIONS);
    add_missing_columns(connection, "invoice_tasks", TASK_ADDITIONS);
    connection.execute(TASK_LINES_SQL);
    move_task_lines_from_json(connection);
    for (const OnDemandTable table :
         {OnDemandTable::official_pdf_upload_queue, OnDemandTable::tax_region_cache,
          OnDemandTable::sidebar_announcements_cache}) {
        connection.execute(spec_of(table).create_sql);
    }
    for (const OnDemandTable table :
         {OnDemandTable::invoice_subject_cache, OnDemandTable::qrcode_cache}) {
        if (table_exists(connection, table)) {
            const TableSpec& spec = spec_of(table);
            add_missing_columns(connection, spec.name, spec.additions);
        }
    }
    connection.execute(OLD_HISTORY_INDEX_SQL);
    connection.execute(HISTORY_INDEX_SQL);
    connection.execute(WAITING_INDEX_SQL);
}

bool table_exists(StoreConnection& connection, OnDemandTable table) {
    SQLite::Statement query =
        connection.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    query.bind(1, spec_of(table).name);
    return query.executeStep();
}

// Call before using a table that may not exist yet. For a new qrcode_cache the create statement
// already has the three extra columns, so the second step adds none; for an older one the create
// does nothing and the second step adds what is missing.
void ensure_table(StoreConnection& connection, OnDemandTable table) {
    const TableSpec& spec = spec_of(table);
    connection.execute(spec.create_sql);
    add_missing_columns(connection, spec.name, spec.additions);
}

}  // namespace kestrova::store
