#include "ui/column_filler.h"

#include <algorithm>

#include <QEvent>
#include <QHeaderView>

#include "ui/logic/column_fit.h"
#include "ui/logic/column_widths.h"

namespace kestrova::ui {
namespace {

class ColumnFiller final : public QObject {
  public:
    ColumnFiller(QHeaderView* header, std::vector<int> grow)
        : QObject(header), header_(header), grow_(std::move(grow)) {
        for (int section = 0; section < header->count(); ++section) {
            base_.push_back(header->sectionSize(section));
        }
        extra_.assign(base_.size(), 0);
        // The header is as wide as the table's viewport, and is resized after it.
        header->installEventFilter(this);
        connect(header, &QHeaderView::sectionResized, this,
                [this](int section, int, int size) { dragged(section, size); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == header_) {
            if (event->type() == QEvent::Resize || event->type() == QEvent::Show) apply();
            if (event->type() == QEvent::Hide) restore_base();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    void dragged(int section, int size) {
        if (applying_ || section < 0 || section >= static_cast<int>(base_.size())) return;
        const auto at = static_cast<std::size_t>(section);
        base_[at] = std::max(MIN_COLUMN_WIDTH, size - extra_[at]);
        extra_[at] = size - base_[at];
    }

    void resize_all(const std::vector<int>& extra) {
        applying_ = true;
        for (std::size_t section = 0; section < base_.size(); ++section) {
            header_->resizeSection(static_cast<int>(section), base_[section] + extra[section]);
        }
        extra_ = extra;
        applying_ = false;
    }

    void apply() { resize_all(extra_column_widths(base_, grow_, header_->width())); }

    void restore_base() { resize_all(std::vector<int>(base_.size(), 0)); }

    QHeaderView* header_;
    std::vector<int> grow_;
    std::vector<int> base_;
    std::vector<int> extra_;
    bool applying_ = false;
};

}  // namespace

void fill_table_width(QHeaderView* header, std::vector<int> grow_columns) {
    new ColumnFiller(header, std::move(grow_columns));
}

}  // namespace kestrova::ui
