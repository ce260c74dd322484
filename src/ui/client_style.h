#pragma once

#include <filesystem>
#include <optional>

#include <QFont>
#include <QPixmap>
#include <QString>

class QApplication;
class QWidget;

// The client's look on Qt: fonts, the style sheet of the named looks, brand icon and logo.
namespace kestrova::ui {

// The client font at a size (points), with the CJK fall-backs behind "Microsoft YaHei UI".
QFont client_font(int point_size, bool bold = false);

// Installs the Fusion-based indicator style, the default font and the style sheet; idempotent.
void configure_client_style(QApplication& application);

// Gives the widget one of the named looks of ui/logic/style_sheet.h.
void set_widget_style(QWidget* widget, const char* style_name);

// The folder of the brand files: assets/brand beside the program, else in the source tree of a
// development build.
std::filesystem::path brand_directory();

// app.ico as the window's icon and the application's default icon; nothing when it is missing.
void apply_app_window_icon(QWidget* window,
                           const std::filesystem::path& brand_dir = brand_directory());

// logo-horizontal.png scaled to fit the box (smaller images are enlarged); nothing when it is
// missing or unreadable.
std::optional<QPixmap> load_brand_logo_pixmap(
    int max_width, int max_height, const std::filesystem::path& brand_dir = brand_directory());

QString to_qstring(const std::string& utf8);
std::string to_utf8(const QString& text);

}  // namespace kestrova::ui
