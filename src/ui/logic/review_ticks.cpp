#include "ui/logic/review_ticks.h"

#include <algorithm>

namespace kestrova::ui {

void ReviewTicks::set_listed(std::vector<std::string_view> listed_ids) {
    listed_ = std::move(listed_ids);
    if (ticked_.empty()) return;
    std::unordered_set<std::string> kept;
    for (const std::string_view id : listed_) {
        const auto found = ticked_.find(std::string(id));
        if (found != ticked_.end()) kept.insert(ticked_.extract(found));
    }
    ticked_ = std::move(kept);
}

bool ReviewTicks::is_listed(std::string_view id) const {
    return std::find(listed_.begin(), listed_.end(), id) != listed_.end();
}

bool ReviewTicks::toggle(const std::string& id) {
    if (ticked_.erase(id) != 0) return true;
    if (!is_listed(id)) return false;
    ticked_.insert(id);
    return true;
}

void ReviewTicks::toggle_all() {
    if (!listed_.empty() && ticked_.size() == listed_.size()) {
        ticked_.clear();
        return;
    }
    ticked_.reserve(listed_.size());
    for (const std::string_view id : listed_) ticked_.emplace(id);
}

void ReviewTicks::tick_only(const std::vector<std::string>& ids) {
    const std::unordered_set<std::string> wanted(ids.begin(), ids.end());
    ticked_.clear();
    if (wanted.empty()) return;
    for (const std::string_view id : listed_) {
        std::string owned(id);
        if (wanted.contains(owned)) ticked_.insert(std::move(owned));
    }
}

std::vector<std::string> ReviewTicks::ticked_ids() const {
    std::vector<std::string> ids;
    if (ticked_.empty()) return ids;
    for (const std::string_view id : listed_) {
        std::string owned(id);
        if (ticked_.contains(owned)) ids.push_back(std::move(owned));
    }
    return ids;
}

const char* ReviewTicks::heading() const {
    if (ticked_.empty()) return UNTICKED_MARK;
    return ticked_.size() == listed_.size() ? TICKED_MARK : PARTLY_TICKED_MARK;
}

std::string ticked_count_text(int count) { return "已选择 " + std::to_string(count) + " 个订单"; }

}  // namespace kestrova::ui
