#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cdp/tab.h"
#include "core/clock.h"

// What support needs to see why an invoice attempt failed, kept under the data directory:
// diagnostics/<task id>/<time>/ with a screenshot of the tab, the page's HTML, its address and
// title, the reason, the attempt's progress lines (bank accounts masked) and a 说明.txt. Passwords,
// hidden field values, script code and address parameters that may carry a token are left out.
namespace kestrova::taxsite {

inline constexpr std::size_t FAILURE_RECORDS_KEPT = 50;

struct FailureRecord {
    std::string task_id;
    std::string reason;
    std::vector<std::string> progress_lines;
};

// Writes the record (each part as far as the tab still answers), then keeps only the newest
// FAILURE_RECORDS_KEPT records. Answers the record's folder; never throws (a failure to write is
// logged).
std::optional<std::filesystem::path> write_failure_record(cdp::Tab& tab,
                                                          const std::filesystem::path& data_dir,
                                                          const FailureRecord& record,
                                                          core::TimePoint time);

// Removes the oldest records beyond `keep`, and task folders left empty.
void prune_failure_records(const std::filesystem::path& diagnostics_root, std::size_t keep);

// The line with every bank account number (digits after "账号") masked as core::masked_bank_account
// does: "银行账号：6216600000000001" becomes "银行账号：****0001".
std::string mask_bank_accounts(std::string_view line);

// The 说明.txt of every record: what the folder holds, that it may carry the buyer's details, and
// how many records are kept.
std::string failure_record_readme();

// The address with the values of parameters whose names may carry a secret (token, ticket, code,
// session, password, key, sign, ...) replaced by "***".
std::string redact_address(std::string_view address);

}  // namespace kestrova::taxsite
