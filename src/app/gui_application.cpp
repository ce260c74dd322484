#include "app/gui_application.h"

#include <QApplication>

#include "core/environment.h"
#include "ui/qt_translations.h"

namespace kestrova::app {
namespace {

// Qt aborts the process when its platform plugin finds no display, so look before creating it.
bool display_usable() {
#if defined(_WIN32) || defined(__APPLE__)
    return true;
#else
    const auto set = [](const char* name) {
        return !core::environment_value(name).value_or("").empty();
    };
    return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
#endif
}

}  // namespace

QApplication* gui_application() {
    if (QApplication* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return existing;
    }
    if (!display_usable()) return nullptr;
    static int argc = 1;
    static char program_name[] = "kestrova-client";
    static char* argv[] = {program_name, nullptr};
    // Never destroyed: the process ends without running static destructors over a live toolkit.
    auto* application = new QApplication(argc, argv);
    ui::install_qt_chinese_translations(*application);
    return application;
}

}  // namespace kestrova::app
