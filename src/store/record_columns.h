#pragma once

#include <string>
#include <vector>

#include "model/invoice_delivery.h"
#include "model/invoice_subject.h"
#include "model/product.h"
#include "model/qr_code.h"
#include "model/sidebar_announcement.h"
#include "model/tax_region.h"
#include "store/column_list.h"
#include "store/upload_queue_records.h"

// The column lists of the deliveries, the upload queue and the caches, each named once (the
// tasks' are in task_columns.h).
namespace kestrova::store {

// The group of the columns a refresh from the service writes; the others the store sets itself.
inline constexpr unsigned FROM_REFRESH = 1;

// The columns of invoice_deliveries held as plain values; channel, state and purpose are kept as
// their texts beside them (DELIVERY_ENUM_COLUMNS).
const std::vector<Column<model::InvoiceDelivery>>& delivery_columns();
inline constexpr const char* DELIVERY_CHANNEL_COLUMN = "channel";
inline constexpr const char* DELIVERY_STATE_COLUMN = "state";
inline constexpr const char* DELIVERY_PURPOSE_COLUMN = "purpose";

const std::vector<Column<OfficialPdfUpload>>& upload_columns();
const std::vector<Column<model::InvoiceSubject>>& subject_columns();
const std::vector<Column<model::Product>>& product_columns();
const std::vector<Column<model::QrCode>>& qrcode_columns();
const std::vector<Column<model::TaxRegion>>& tax_region_columns();
const std::vector<Column<model::SidebarAnnouncement>>& announcement_columns();

// The record as a refresh stores it: synced at `now`.
template <typename Record>
Record with_synced_at(const Record& record, const std::string& now) {
    Record copy = record;
    copy.synced_at = now;
    return copy;
}

}  // namespace kestrova::store
