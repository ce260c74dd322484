#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <QPixmap>

#include "ui/logic/account_service.h"
#include "ui/logic/support_contact.h"

namespace kestrova::store {
class ClientStore;
}

namespace kestrova::sync {
class UiQueue;
}

namespace kestrova::ui {

// Downloads the QR image (10 s, at most 2 MiB), checks that it is a complete image and stores it
// as RGBA PNG over the cache file as a whole; answers the cache path, or nothing on any failure
// (the previous image stays).
std::optional<std::filesystem::path> download_support_contact_qr(
    AccountService& service, const SupportContact& contact, const std::filesystem::path& data_dir);

// The background sync of the start: fetch and store the contact, refresh the QR image when its
// address or version changed, then post support_contact_synced. Every failure is silent.
void sync_support_contact(AccountService& service, store::ClientStore& store,
                          const ServiceEndpoint& endpoint, const std::filesystem::path& data_dir,
                          sync::UiQueue& queue);

// The cached QR image scaled so that its larger side is SUPPORT_QR_DISPLAY_SIDE; nothing when
// missing or unreadable.
std::optional<QPixmap> load_support_contact_qr_pixmap(const std::filesystem::path& data_dir);

}  // namespace kestrova::ui
