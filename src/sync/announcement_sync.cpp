#include "sync/announcement_sync.h"

#include <spdlog/spdlog.h>

namespace kestrova::sync {

void sync_sidebar_announcements(const StepContext& context) {
    std::vector<model::SidebarAnnouncement> announcements;
    try {
        announcements = context.client.fetch_sidebar_announcements();
    } catch (const api::MerchantClientApiError& error) {
        spdlog::debug("announcements not fetched: {}", error.what());
        return;
    }
    context.store.sync_sidebar_announcements(announcements);
    context.queue.post(UiMessageKind::sidebar_announcements_synced,
                       static_cast<std::int64_t>(announcements.size()));
}

}  // namespace kestrova::sync
