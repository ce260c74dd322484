#include "model/official_email_quota.h"

#include "core/json_fields.h"
#include "model/record_reading.h"

namespace kestrova::model {

void from_json(const nlohmann::json& json, OfficialEmailQuota& quota) {
    quota.remaining_count = reading::optional_integer(json, "remaining_count");
    quota.pending_delivery_count = core::integer_field(json, "pending_delivery_count", 0);
    quota.pdf_max_bytes = reading::optional_integer(json, "pdf_max_bytes");
}

}  // namespace kestrova::model
