#include "model/sidebar_announcement.h"

#include "core/json_fields.h"
#include "model/flags.h"
#include "model/record_reading.h"

namespace kestrova::model {

void from_json(const nlohmann::json& json, SidebarAnnouncement& a) {
    using reading::trimmed_text;
    a.id = reading::first_trimmed(json, {"id", "public_id"});
    a.title = trimmed_text(json, "title");
    a.url = trimmed_text(json, "url");
    a.is_pinned = flag_member(json, "is_pinned", false);
    a.pin_order = core::integer_field(json, "pin_order", 0);
    a.active_until = trimmed_text(json, "active_until");
    a.published_at = trimmed_text(json, "published_at");
    a.synced_at = trimmed_text(json, "synced_at");
}

void to_json(nlohmann::json& json, const SidebarAnnouncement& a) {
    json = nlohmann::json{{"id", a.id},
                          {"title", a.title},
                          {"url", a.url},
                          {"is_pinned", a.is_pinned},
                          {"pin_order", a.pin_order},
                          {"active_until", a.active_until},
                          {"published_at", a.published_at},
                          {"synced_at", a.synced_at}};
}

}  // namespace kestrova::model
