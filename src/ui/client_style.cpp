#include "ui/client_style.h"

#include <system_error>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QStringList>
#include <QStyle>
#include <QWidget>

#include "core/paths.h"
#include "kestrova/build_config.h"
#include "platform/desktop.h"
#include "ui/indicator_style.h"
#include "ui/logic/palette.h"
#include "ui/logic/style_sheet.h"

namespace kestrova::ui {

namespace {

QStringList font_families() {
    QStringList families{QString::fromUtf8(UI_FONT_FAMILY)};
    for (const char* fallback : UI_FONT_FALLBACKS) {
        families << QString::fromUtf8(fallback);
    }
    return families;
}

QString path_to_qstring(const std::filesystem::path& path) {
    return to_qstring(core::path_to_utf8(path));
}

bool file_exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

QString to_qstring(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string to_utf8(const QString& text) { return text.toUtf8().toStdString(); }

QFont client_font(int point_size, bool bold) {
    QFont font;
    font.setFamilies(font_families());
    font.setPointSize(point_size);
    font.setBold(bold);
    return font;
}

void configure_client_style(QApplication& application) {
    // The application owns its style (beneath the style sheet's once there is one): installed
    // once, kept on later calls.
    if (application.findChild<IndicatorStyle*>() == nullptr) {
        application.setStyle(new IndicatorStyle());
    }
    application.setFont(client_font(UI_FONT_SIZE));
    const QString sheet = to_qstring(build_client_style_sheet());
    if (application.styleSheet() != sheet) {
        application.setStyleSheet(sheet);
    }
}

void set_widget_style(QWidget* widget, const char* style_name) {
    widget->setProperty(STYLE_PROPERTY, QString::fromUtf8(style_name));
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

std::filesystem::path brand_directory() {
    const auto beside_program = platform::install_directory() / "assets" / "brand";
    std::error_code error;
    if (build::PACKAGED_BUILD || std::filesystem::is_directory(beside_program, error)) {
        return beside_program;
    }
    return core::path_from_utf8(build::SOURCE_ROOT) / "assets" / "brand";
}

void apply_app_window_icon(QWidget* window, const std::filesystem::path& brand_dir) {
    const auto icon_path = brand_dir / "app.ico";
    if (!file_exists(icon_path)) {
        return;
    }
    const QIcon icon(path_to_qstring(icon_path));
    if (icon.isNull()) {
        return;
    }
    QApplication::setWindowIcon(icon);
    if (window != nullptr) {
        window->setWindowIcon(icon);
    }
}

std::optional<QPixmap> load_brand_logo_pixmap(int max_width, int max_height,
                                              const std::filesystem::path& brand_dir) {
    const auto logo_path = brand_dir / "logo-horizontal.png";
    if (!file_exists(logo_path)) {
        return std::nullopt;
    }
    QImage image(path_to_qstring(logo_path));
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        return std::nullopt;
    }
    const double factor = std::min(static_cast<double>(max_width) / image.width(),
                                   static_cast<double>(max_height) / image.height());
    if (factor <= 0) {
        return std::nullopt;
    }
    const int width = std::max(1, static_cast<int>(image.width() * factor));
    const int height = std::max(1, static_cast<int>(image.height() * factor));
    image = image.convertToFormat(QImage::Format_ARGB32)
                .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return QPixmap::fromImage(image);
}

}  // namespace kestrova::ui
