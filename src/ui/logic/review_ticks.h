#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// The ticks of the review table: which listed requests a bulk action ("审核通过", "删除选中")
// takes. They are apart from the table's own selection (the focused row) and survive reloads for
// the rows still listed.
namespace kestrova::ui {

inline constexpr const char* TICKED_MARK = "☑";
inline constexpr const char* UNTICKED_MARK = "☐";
inline constexpr const char* PARTLY_TICKED_MARK = "◩";

//
// The listed ids are views into the caller's rows, which must outlive the next set_listed: a
// search on a long list then lists its rows without copying an id, and the ticks themselves are
// a hash set changed one id at a time.
class ReviewTicks {
  public:
    // The rows listed now, in table order; ticks of requests no longer listed go.
    void set_listed(std::vector<std::string_view> listed_ids);
    const std::vector<std::string_view>& listed() const { return listed_; }

    // Ticks or unticks one listed row; false for an id that is not listed.
    bool toggle(const std::string& id);
    // Ticks every row, or unticks them all when every row is ticked already.
    void toggle_all();
    void clear() { ticked_.clear(); }
    // Ticks exactly these of the listed rows.
    void tick_only(const std::vector<std::string>& ids);

    bool is_ticked(const std::string& id) const { return ticked_.contains(id); }
    int count() const { return static_cast<int>(ticked_.size()); }
    bool any() const { return !ticked_.empty(); }
    // The ticked ids in table order.
    std::vector<std::string> ticked_ids() const;

    // The tick column's heading: "☑" when every row is ticked, "◩" when some are, "☐" when none
    // (or the table is empty).
    const char* heading() const;

  private:
    bool is_listed(std::string_view id) const;

    std::vector<std::string_view> listed_;
    std::unordered_set<std::string> ticked_;
};

// The first cell of a row.
inline const char* tick_mark(bool ticked) { return ticked ? TICKED_MARK : UNTICKED_MARK; }

// "已选择 {n} 个订单".
std::string ticked_count_text(int count);

}  // namespace kestrova::ui
