#include "ui/window_memory.h"

#include <utility>

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QObject>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include "ui/logic/column_widths.h"
#include "ui/logic/settings_access.h"
#include "ui/logic/window_geometry.h"

namespace kestrova::ui {

namespace {

constexpr int GEOMETRY_SAVE_DELAY_MS = 600;

std::vector<ScreenRect> screen_rects() {
    std::vector<ScreenRect> rects;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr) {
        const QRect area = primary->availableGeometry();
        rects.push_back({area.x(), area.y(), area.width(), area.height()});
    }
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen == primary) {
            continue;
        }
        const QRect area = screen->availableGeometry();
        rects.push_back({area.x(), area.y(), area.width(), area.height()});
    }
    return rects;
}

// Watches one top-level window: a burst of moves and resizes ends in one save.
class GeometryKeeper final : public QObject {
  public:
    GeometryKeeper(QWidget* window, SettingsAccess& settings, std::string key, int min_width,
                   int min_height)
        : QObject(window),
          window_(window),
          settings_(settings),
          key_(std::move(key)),
          min_width_(min_width),
          min_height_(min_height) {
        timer_.setSingleShot(true);
        timer_.setInterval(GEOMETRY_SAVE_DELAY_MS);
        connect(&timer_, &QTimer::timeout, this, [this] { save(); });
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_) {
            switch (event->type()) {
                case QEvent::Move:
                case QEvent::Resize:
                    if (window_->isVisible()) {
                        timer_.start();
                    }
                    break;
                case QEvent::Hide:
                    // Closing (and so destroying) a window hides it first: its last geometry is
                    // written at once.
                    timer_.stop();
                    save();
                    break;
                default:
                    break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    void save() {
        const std::string geometry = current_window_geometry(window_);
        if (geometry_is_usable(geometry, min_width_, min_height_)) {
            settings_.set_setting(window_geometry_setting_key(key_), geometry);
        }
    }

    QWidget* window_;
    SettingsAccess& settings_;
    std::string key_;
    int min_width_;
    int min_height_;
    QTimer timer_;
};

class ColumnWidthKeeper final : public QObject {
  public:
    ColumnWidthKeeper(QHeaderView* header, SettingsAccess& settings, std::string key,
                      std::vector<std::string> columns)
        : QObject(header),
          header_(header),
          settings_(settings),
          key_(std::move(key)),
          columns_(std::move(columns)) {
        header->viewport()->installEventFilter(this);
        header->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The end of a drag of a column border; and a hide, which precedes the table's
        // destruction when its window closes.
        const bool release =
            watched == header_->viewport() && event->type() == QEvent::MouseButtonRelease;
        const bool hidden = watched == header_ && event->type() == QEvent::Hide;
        if (release || hidden) {
            save();
        }
        return QObject::eventFilter(watched, event);
    }

    void save() {
        ColumnWidths widths;
        const int count = std::min<int>(header_->count(), static_cast<int>(columns_.size()));
        for (int section = 0; section < count; ++section) {
            widths[columns_[static_cast<std::size_t>(section)]] = header_->sectionSize(section);
        }
        if (!widths.empty()) {
            settings_.set_setting(column_widths_setting_key(key_), encode_column_widths(widths));
        }
    }

  private:
    QHeaderView* header_;
    SettingsAccess& settings_;
    std::string key_;
    std::vector<std::string> columns_;
};

}  // namespace

std::string current_window_geometry(const QWidget* window) {
    const QRect frame = window->frameGeometry();
    return format_geometry(window->width(), window->height(), frame.x(), frame.y());
}

void center_window_on_parent(QWidget* window, const QWidget* parent, int width, int height) {
    const QSize hint = window->sizeHint();
    width = std::max({width, window->width(), hint.width(), 1});
    height = std::max({height, window->height(), hint.height(), 1});
    if (parent == nullptr) {
        parent = window->parentWidget() != nullptr ? window->parentWidget()->window() : nullptr;
    }
    ScreenRect placed;
    if (parent != nullptr && parent->isVisible()) {
        const QRect area = parent->frameGeometry();
        const int outer_width = std::max({area.width(), parent->sizeHint().width(), width});
        const int outer_height = std::max({area.height(), parent->sizeHint().height(), height});
        placed = center_in({area.x(), area.y(), outer_width, outer_height}, width, height);
    } else {
        const auto screens = screen_rects();
        const ScreenRect screen =
            screens.empty() ? ScreenRect{0, 0, width, height} : screens.front();
        placed = center_in(screen, width, height);
    }
    window->resize(width, height);
    window->move(placed.x, placed.y);
}

void bind_window_geometry_persistence(QWidget* window, SettingsAccess& settings,
                                      const std::string& key, const std::string& default_geometry,
                                      int min_width, int min_height) {
    const std::string saved = settings.get_setting(window_geometry_setting_key(key));
    const bool saved_usable = geometry_is_usable(saved, min_width, min_height);
    const auto geometry =
        parse_geometry(resolve_saved_geometry(saved, default_geometry, min_width, min_height));
    window->setMinimumSize(min_width, min_height);
    if (geometry) {
        if (geometry->has_position) {
            const ScreenRect placed = place_on_screens(*geometry, screen_rects());
            window->resize(std::max(placed.width, min_width), std::max(placed.height, min_height));
            window->move(placed.x, placed.y);
        } else {
            window->resize(geometry->width, geometry->height);
        }
        if (!saved_usable && !geometry->has_position) {
            center_window_on_parent(window, nullptr, min_width, min_height);
        }
    }
    new GeometryKeeper(window, settings, key, min_width, min_height);
}

void bind_table_column_width_persistence(QHeaderView* header, SettingsAccess& settings,
                                         const std::string& key, std::vector<std::string> columns) {
    const auto widths =
        decode_column_widths(settings.get_setting(column_widths_setting_key(key)), columns);
    for (std::size_t section = 0; section < columns.size(); ++section) {
        const auto found = widths.find(columns[section]);
        if (found != widths.end()) {
            header->resizeSection(static_cast<int>(section), found->second);
        }
    }
    new ColumnWidthKeeper(header, settings, key, std::move(columns));
}

void attach_table_scrollbars(QAbstractScrollArea* table) {
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

bool post_combobox_dropdown(QComboBox* combobox) {
    if (combobox == nullptr || !combobox->isVisible() || combobox->count() == 0) {
        return false;
    }
    combobox->showPopup();
    return combobox->view() != nullptr && combobox->view()->isVisible();
}

}  // namespace kestrova::ui
