#include "api/reply_limits.h"

#include <array>
#include <utility>

namespace kestrova::api {

std::size_t max_reply_bytes(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::size_t>, 13> PREFIXES = {{
        {"/api/client/requests/pending/", LIST_REPLY_MAX_BYTES},
        {"/api/client/notifications/wait/", LIST_REPLY_MAX_BYTES},
        {"/api/client/tasks/pull/", LIST_REPLY_MAX_BYTES},
        {"/api/client/tasks/events/", LIST_REPLY_MAX_BYTES},
        {"/api/client/tasks/reconcile/", LIST_REPLY_MAX_BYTES},
        {"/api/client/subjects/", CATALOGUE_REPLY_MAX_BYTES},
        {"/api/client/products/", CATALOGUE_REPLY_MAX_BYTES},
        {"/api/client/qrcodes/", CATALOGUE_REPLY_MAX_BYTES},
        {"/api/client/tax-regions/", CATALOGUE_REPLY_MAX_BYTES},
        {"/api/client/sidebar-announcements/", CATALOGUE_REPLY_MAX_BYTES},
        {"/api/client/manual-entry/", CATALOGUE_REPLY_MAX_BYTES},
        {"/api/client/email-config/", CATALOGUE_REPLY_MAX_BYTES},
        {"/api/client/official-email/resend/prepare/", CATALOGUE_REPLY_MAX_BYTES},
    }};
    path = path.substr(0, path.find('?'));
    for (const auto& [prefix, bound] : PREFIXES) {
        if (path.starts_with(prefix)) return bound;
    }
    return RECORD_REPLY_MAX_BYTES;
}

}  // namespace kestrova::api
