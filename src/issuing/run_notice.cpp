#include "issuing/run_notice.h"

#include "issuing/auto_invoice_runner.h"
#include "issuing/browser_opening.h"
#include "taxsite/flow_outcome.h"

namespace kestrova::issuing {

std::optional<RunNotice> run_end_notice(const RunOutcome& outcome) {
    switch (outcome.reason) {
        case RunEndReason::bank_check_refused:
            return RunNotice{BANK_CHECK_TITLE, outcome.message};
        case RunEndReason::quota_refused:
            return RunNotice{QUOTA_TITLE, outcome.message};
        case RunEndReason::login_expired:
            return RunNotice{LOGIN_EXPIRED_TITLE, taxsite::TAX_SITE_LOGIN_EXPIRED_REASON};
        case RunEndReason::browser_closed:
            return RunNotice{BROWSER_CLOSED_TITLE, BROWSER_CLOSED_RUN_MESSAGE};
        case RunEndReason::no_tax_address:
            return RunNotice{TAX_ADDRESS_MISSING_TITLE, TAX_ADDRESS_MISSING_TEXT};
        case RunEndReason::failed_to_start:
            // Without a text the merchant declined the browser, or was told why already.
            if (outcome.message.empty()) return std::nullopt;
            return RunNotice{BROWSER_NOT_CONNECTED_TITLE, outcome.message};
        case RunEndReason::completed:
        case RunEndReason::nothing_to_do:
        case RunEndReason::stopped_by_merchant:
            break;
    }
    return std::nullopt;
}

}  // namespace kestrova::issuing
