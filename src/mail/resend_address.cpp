#include "mail/resend_address.h"

#include "core/text.h"

namespace kestrova::mail {

std::string normalize_resend_email(std::string_view text) {
    std::string address = core::trim(text);
    const std::size_t at = address.rfind('@');
    if (at == std::string::npos || at == 0) return "";
    const std::string_view domain = std::string_view(address).substr(at + 1);
    if (domain.find('.') == std::string_view::npos || domain.front() == '.' ||
        domain.back() == '.') {
        return "";
    }
    return address;
}

model::InvoiceTask task_with_resend_email(const model::InvoiceTask& task, std::string_view email) {
    model::InvoiceTask copy = task;
    copy.buyer_email = normalize_resend_email(email);
    return copy;
}

}  // namespace kestrova::mail
