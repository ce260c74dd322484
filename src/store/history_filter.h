#pragma once

#include <string>
#include <vector>

namespace kestrova::store {

// Which finished tasks the history lists: the subject (empty for all), the searched field and its
// keyword, the time they finished (else were last updated, else created) and their statuses.
struct HistoryFilter {
    std::string subject_id;
    std::string search_field = "buyer_name";
    std::string keyword;
    // UTC "YYYY-MM-DD HH:MM:SS": at or after finished_from, before finished_before; empty for no
    // bound. Stored times with any offset compare by the moment they name.
    std::string finished_from;
    std::string finished_before;
    // Only these statuses; empty for every status of the history.
    std::vector<std::string> statuses;
    // "邮件未送达": only tasks whose newest delivery has not arrived.
    bool undelivered_only = false;
};

}  // namespace kestrova::store
