#pragma once

#include <string>
#include <vector>

namespace kestrova::store {

class StoreConnection;

// The tables created on demand, before every operation that uses them.
enum class OnDemandTable {
    official_pdf_upload_queue,
    tax_region_cache,
    sidebar_announcements_cache,
    invoice_subject_cache,
    product_cache,
    qrcode_cache,
};

// What every open does: the open-time tables, the column additions of the request and task
// tables, then the upload queue and the two small caches; the column additions of the caches
// that exist already (so that reading them needs no schema change), and the history index.
void create_open_time_schema(StoreConnection& connection);

// Creates the table when missing and adds its missing columns (for writers).
void ensure_table(StoreConnection& connection, OnDemandTable table);

// Whether the table exists yet (readers of on-demand tables read nothing when it does not).
bool table_exists(StoreConnection& connection, OnDemandTable table);

// The table's column names in their stored order (empty when the table does not exist).
std::vector<std::string> table_columns(StoreConnection& connection, const std::string& table);

}  // namespace kestrova::store
