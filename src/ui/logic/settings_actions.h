#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "api/merchant_client_api.h"
#include "model/invoice_subject.h"
#include "model/product.h"
#include "model/qr_code.h"
#include "model/tax_region.h"
#include "store/client_store.h"

// What the buttons of the settings section do with the service and the local caches. The
// service's data changes first; the cache follows only what the service accepted. A service
// failure is the client's MerchantClientApiError (its text fit to show), a local one the store's
// StoreError. Each runs on a worker thread: none touches a widget.
namespace kestrova::ui {

// The service's tax regions into the cache; answers them.
std::vector<model::TaxRegion> fetch_tax_regions_into_cache(const api::MerchantClientApi& api,
                                                           const store::ClientStore& store);
// The service's subjects merged into the cache, and the subject it marks as default made the
// local default; answers how many it listed.
std::size_t fetch_subjects_into_cache(const api::MerchantClientApi& api,
                                      const store::ClientStore& store);
std::size_t fetch_products_into_cache(const api::MerchantClientApi& api,
                                      const store::ClientStore& store);
std::size_t fetch_qrcodes_into_cache(const api::MerchantClientApi& api,
                                     const store::ClientStore& store);
// The service's e-mail configurations imported (the list with its active one, else the active one
// alone); the locally kept authorisation codes stay. True when anything was imported.
bool import_email_configuration(const api::MerchantClientApi& api, const store::ClientStore& store);

// "一键从服务器导入配置": regions, subjects, products, QR codes and the e-mail configuration, in
// this order, each on its own: a failure is logged and the next one runs. Answers the regions
// fetched (empty when that fetch failed).
std::vector<model::TaxRegion> import_all_configuration(const api::MerchantClientApi& api,
                                                       const store::ClientStore& store);

// The outcome of a subject save.
struct SubjectSaveResult {
    // The subject as the service stored it, now in the cache; absent when its reply held none.
    std::optional<model::InvoiceSubject> stored;
    // The service call failed with this text.
    std::optional<std::string> error;
    // The service could not be reached while an existing subject's bank details changed: they
    // are kept in the cache, flagged for the next periodic upload, so invoicing uses them now.
    bool bank_change_kept_locally = false;
};
SubjectSaveResult save_subject(const api::MerchantClientApi& api, const store::ClientStore& store,
                               const model::InvoiceSubject& payload);

// Deleted at the service, then from the cache with its QR codes (and as the default).
void delete_subject(const api::MerchantClientApi& api, const store::ClientStore& store,
                    const std::string& subject_id);

// Saved at the service; the stored record (merged into the cache), or nothing when the reply held
// none.
std::optional<model::Product> save_product(const api::MerchantClientApi& api,
                                           const store::ClientStore& store,
                                           const model::Product& payload);
void delete_product(const api::MerchantClientApi& api, const store::ClientStore& store,
                    const std::string& product_id);
std::optional<model::QrCode> save_qrcode(const api::MerchantClientApi& api,
                                         const store::ClientStore& store,
                                         const model::QrCode& payload);
void delete_qrcode(const api::MerchantClientApi& api, const store::ClientStore& store,
                   const std::string& qrcode_id);

// The QR code's high-resolution PNG. Bytes that are not a PNG image are refused as a malformed
// reply.
std::string download_qrcode_image(const api::MerchantClientApi& api, const std::string& qrcode_id);

// Writes the image to the chosen file through a temporary file beside it, so a failed write
// leaves no half image and an older file stays whole. Throws std::runtime_error with a text fit to
// show naming the file.
void write_image_file(const std::filesystem::path& path, const std::string& bytes);

}  // namespace kestrova::ui
