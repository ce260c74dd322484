#include "model/email_config.h"

#include "core/text.h"
#include "model/flags.h"
#include "model/record_reading.h"

namespace kestrova::model {

bool EmailConfig::is_official() const {
    return core::trim(email_provider) == OFFICIAL_EMAIL_PROVIDER;
}

void from_json(const nlohmann::json& json, CloudEmailConfig& config) {
    using reading::trimmed_text;
    config.provider = trimmed_text(json, "provider");
    if (config.provider == OFFICIAL_EMAIL_PROVIDER_ALIAS) config.provider = OFFICIAL_EMAIL_PROVIDER;
    config.email_address = trimmed_text(json, "email_address");
    config.smtp_server = trimmed_text(json, "smtp_server");
    config.smtp_port = trimmed_text(json, "smtp_port");
    config.use_ssl = flag_member(json, "use_ssl", true, true);
    config.is_active = flag_member(json, "is_active", false);
}

}  // namespace kestrova::model
