#include "ui/support_contact_sync.h"

#include <system_error>

#include <QByteArray>
#include <QImage>
#include <QString>

#include <spdlog/spdlog.h>

#include "api/api_error.h"
#include "core/paths.h"
#include "core/web_address.h"
#include "store/client_store.h"
#include "sync/ui_queue.h"
#include "ui/client_style.h"
#include "ui/logic/settings_access.h"

namespace kestrova::ui {

namespace {

QString qt_path(const std::filesystem::path& path) { return to_qstring(core::path_to_utf8(path)); }

}  // namespace

std::optional<std::filesystem::path> download_support_contact_qr(
    AccountService& service, const SupportContact& contact, const std::filesystem::path& data_dir) {
    const std::string url = support_contact_qr_download_url(contact);
    if (url.empty()) {
        return std::nullopt;
    }
    // The address comes from the service: a local file or another scheme is never fetched.
    if (const auto refusal = core::web_address_refusal(url)) {
        spdlog::warn("support QR address '{}' refused: {}", core::quoted_web_address(url),
                     *refusal);
        return std::nullopt;
    }
    const auto cache = support_contact_qr_cache_path(data_dir);
    std::error_code error;
    std::filesystem::create_directories(cache.parent_path(), error);
    if (error) {
        spdlog::warn("support QR cache folder not created: {}", error.message());
        return std::nullopt;
    }
    std::string bytes;
    try {
        bytes = service.download(url, SUPPORT_QR_MAX_BYTES, SUPPORT_QR_TIMEOUT_SECONDS);
    } catch (const api::MerchantClientApiError& failure) {
        spdlog::info("support QR image not downloaded: {}", failure.what());
        return std::nullopt;
    }
    // A body that fills the whole limit was cut there: not a complete image, whatever a lenient
    // decoder (JPEG fills the missing rows with grey) makes of it.
    if (bytes.size() >= SUPPORT_QR_MAX_BYTES) {
        spdlog::info("support QR download reaches the {} byte limit: not a complete image",
                     SUPPORT_QR_MAX_BYTES);
        return std::nullopt;
    }
    QImage image;
    if (!image.loadFromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())))) {
        spdlog::info("support QR download is no readable image ({} bytes)", bytes.size());
        return std::nullopt;
    }
    // Written beside the cache and renamed over it, so a reader sees the old or the new image.
    const auto partial = cache.parent_path() / "wechat_qr.png.part";
    if (!image.convertToFormat(QImage::Format_ARGB32).save(qt_path(partial), "PNG")) {
        spdlog::warn("support QR image not written");
        std::filesystem::remove(partial, error);
        return std::nullopt;
    }
    std::filesystem::rename(partial, cache, error);
    if (error) {
        spdlog::warn("support QR image not replaced: {}", error.message());
        std::filesystem::remove(partial, error);
        return std::nullopt;
    }
    return cache;
}

void sync_support_contact(AccountService& service, store::ClientStore& store,
                          const ServiceEndpoint& endpoint, const std::filesystem::path& data_dir,
                          sync::UiQueue& queue) {
    try {
        model::SupportContact fetched;
        try {
            fetched = service.fetch_support_contact(endpoint);
        } catch (const api::MerchantClientApiError& failure) {
            spdlog::info("support contact not fetched: {}", failure.what());
            return;
        }
        store.save_support_contact(fetched);
        const SupportContact contact = store.get_support_contact();
        StoreSettings<store::ClientStore> settings(store);
        if (support_contact_qr_needs_refresh(settings, contact, data_dir) &&
            download_support_contact_qr(service, contact, data_dir)) {
            record_support_contact_qr_cache(settings, contact);
        }
        queue.post(sync::UiMessageKind::support_contact_synced);
    } catch (const std::exception& failure) {
        spdlog::error("support contact sync failed: {}", failure.what());
    }
}

std::optional<QPixmap> load_support_contact_qr_pixmap(const std::filesystem::path& data_dir) {
    std::error_code error;
    const auto cache = support_contact_qr_cache_path(data_dir);
    if (!std::filesystem::is_regular_file(cache, error)) {
        return std::nullopt;
    }
    QImage image(qt_path(cache));
    if (image.isNull()) {
        return std::nullopt;
    }
    const double factor =
        static_cast<double>(SUPPORT_QR_DISPLAY_SIDE) / std::max(image.width(), image.height());
    const int width = std::max(1, static_cast<int>(image.width() * factor));
    const int height = std::max(1, static_cast<int>(image.height() * factor));
    return QPixmap::fromImage(
        image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

}  // namespace kestrova::ui
