#include "ui/logic/review_ticks.h"

namespace kestrova::ui {

void ReviewTicks::set_listed(std::vector<std::string> listed_ids) {
    listed_ = std::move(listed_ids);
    listed_set_ = std::set<std::string>(listed_.begin(), listed_.end());
    std::erase_if(ticked_, [this](const std::string& id) { return listed_set_.count(id) == 0; });
}

bool ReviewTicks::toggle(const std::string& id) {
    if (listed_set_.count(id) == 0) return false;
    if (ticked_.erase(id) == 0) ticked_.insert(id);
    return true;
}

void ReviewTicks::toggle_all() {
    if (!listed_.empty() && ticked_.size() == listed_set_.size()) {
        ticked_.clear();
    } else {
        ticked_ = listed_set_;
    }
}

void ReviewTicks::tick_only(const std::vector<std::string>& ids) {
    ticked_.clear();
    for (const std::string& id : ids) {
        if (listed_set_.count(id) != 0) ticked_.insert(id);
    }
}

std::vector<std::string> ReviewTicks::ticked_ids() const {
    std::vector<std::string> ids;
    for (const std::string& id : listed_) {
        if (ticked_.count(id) != 0) ids.push_back(id);
    }
    return ids;
}

const char* ReviewTicks::heading() const {
    if (ticked_.empty()) return UNTICKED_MARK;
    return ticked_.size() == listed_set_.size() ? TICKED_MARK : PARTLY_TICKED_MARK;
}

std::string ticked_count_text(int count) { return "已选择 " + std::to_string(count) + " 个订单"; }

}  // namespace kestrova::ui
