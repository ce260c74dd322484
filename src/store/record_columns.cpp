#include "store/record_columns.h"

namespace kestrova::store {

using model::InvoiceDelivery;
using model::InvoiceSubject;
using model::Product;
using model::QrCode;
using model::SidebarAnnouncement;
using model::TaxRegion;

const std::vector<Column<InvoiceDelivery>>& delivery_columns() {
    static const std::vector<Column<InvoiceDelivery>> COLUMNS = {
        {"id", &InvoiceDelivery::id},
        {"task_id", &InvoiceDelivery::task_id},
        {"recipient", &InvoiceDelivery::recipient},
        {"pdf_path", &InvoiceDelivery::pdf_path},
        {"attempts", &InvoiceDelivery::attempts},
        {"last_attempt_at", &InvoiceDelivery::last_attempt_at},
        {"next_attempt_at", &InvoiceDelivery::next_attempt_at},
        {"failing_since", &InvoiceDelivery::failing_since},
        {"last_reply", &InvoiceDelivery::last_reply},
        {"failure_reason", &InvoiceDelivery::failure_reason},
        {"message_id", &InvoiceDelivery::message_id},
        {"reservation_id", &InvoiceDelivery::reservation_id},
        {"sent_at", &InvoiceDelivery::sent_at},
        {"created_at", &InvoiceDelivery::created_at},
        {"updated_at", &InvoiceDelivery::updated_at},
    };
    return COLUMNS;
}

const std::vector<Column<OfficialPdfUpload>>& upload_columns() {
    static const std::vector<Column<OfficialPdfUpload>> COLUMNS = {
        {"task_id", &OfficialPdfUpload::task_id},
        {"pdf_path", &OfficialPdfUpload::pdf_path},
        {"file_name", &OfficialPdfUpload::file_name},
        {"file_size", &OfficialPdfUpload::file_size},
        {"sha256", &OfficialPdfUpload::sha256},
        {"reservation_id", &OfficialPdfUpload::reservation_id},
        {"qiniu_key", &OfficialPdfUpload::qiniu_key},
        {"status", &OfficialPdfUpload::status},
        {"attempts", &OfficialPdfUpload::attempts},
        {"last_error", &OfficialPdfUpload::last_error},
        {"created_at", &OfficialPdfUpload::created_at},
        {"updated_at", &OfficialPdfUpload::updated_at},
    };
    return COLUMNS;
}

const std::vector<Column<InvoiceSubject>>& subject_columns() {
    static const std::vector<Column<InvoiceSubject>> COLUMNS = {
        {"id", &InvoiceSubject::id, FROM_REFRESH},
        {"name", &InvoiceSubject::name, FROM_REFRESH},
        {"tax_id", &InvoiceSubject::tax_id, FROM_REFRESH},
        {"province", &InvoiceSubject::province, FROM_REFRESH},
        {"bank_name", &InvoiceSubject::bank_name, FROM_REFRESH},
        {"bank_account", &InvoiceSubject::bank_account, FROM_REFRESH},
        {"bank_info_preset", &InvoiceSubject::bank_info_preset, FROM_REFRESH},
        {"contact_name", &InvoiceSubject::contact_name, FROM_REFRESH},
        {"contact_phone", &InvoiceSubject::contact_phone, FROM_REFRESH},
        {"is_default", &InvoiceSubject::is_default, FROM_REFRESH},
        {"synced_at", &InvoiceSubject::synced_at},
    };
    return COLUMNS;
}

const std::vector<Column<Product>>& product_columns() {
    static const std::vector<Column<Product>> COLUMNS = {
        {"id", &Product::id, FROM_REFRESH},
        {"name", &Product::name, FROM_REFRESH},
        {"search_keyword", &Product::search_keyword, FROM_REFRESH},
        {"spec", &Product::spec, FROM_REFRESH},
        {"unit", &Product::unit, FROM_REFRESH},
        {"default_quantity", &Product::default_quantity, FROM_REFRESH},
        {"default_unit_price", &Product::default_unit_price, FROM_REFRESH},
        {"allow_quantity_edit", &Product::allow_quantity_edit, FROM_REFRESH},
        {"allow_price_edit", &Product::allow_price_edit, FROM_REFRESH},
        {"allow_amount_edit", &Product::allow_amount_edit, FROM_REFRESH},
        {"synced_at", &Product::synced_at},
    };
    return COLUMNS;
}

const std::vector<Column<QrCode>>& qrcode_columns() {
    static const std::vector<Column<QrCode>> COLUMNS = {
        {"id", &QrCode::id, FROM_REFRESH},
        {"name", &QrCode::name, FROM_REFRESH},
        {"invoice_subject_id", &QrCode::invoice_subject_id, FROM_REFRESH},
        {"invoice_subject_name", &QrCode::invoice_subject_name, FROM_REFRESH},
        {"default_product_id", &QrCode::default_product_id, FROM_REFRESH},
        {"default_product_name", &QrCode::default_product_name, FROM_REFRESH},
        {"allow_buyer_email_blank", &QrCode::allow_buyer_email_blank, FROM_REFRESH},
        {"scan_url", &QrCode::scan_url, FROM_REFRESH},
        {"synced_at", &QrCode::synced_at},
    };
    return COLUMNS;
}

const std::vector<Column<TaxRegion>>& tax_region_columns() {
    static const std::vector<Column<TaxRegion>> COLUMNS = {
        {"province", &TaxRegion::province, FROM_REFRESH},
        {"tax_url", &TaxRegion::tax_url, FROM_REFRESH},
        {"synced_at", &TaxRegion::synced_at},
    };
    return COLUMNS;
}

const std::vector<Column<SidebarAnnouncement>>& announcement_columns() {
    static const std::vector<Column<SidebarAnnouncement>> COLUMNS = {
        {"id", &SidebarAnnouncement::id, FROM_REFRESH},
        {"title", &SidebarAnnouncement::title, FROM_REFRESH},
        {"url", &SidebarAnnouncement::url, FROM_REFRESH},
        {"is_pinned", &SidebarAnnouncement::is_pinned, FROM_REFRESH},
        {"pin_order", &SidebarAnnouncement::pin_order, FROM_REFRESH},
        {"active_until", &SidebarAnnouncement::active_until, FROM_REFRESH},
        {"published_at", &SidebarAnnouncement::published_at, FROM_REFRESH},
        {"synced_at", &SidebarAnnouncement::synced_at},
    };
    return COLUMNS;
}

}  // namespace kestrova::store
