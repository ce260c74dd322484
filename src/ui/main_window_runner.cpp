#include "ui/main_window_runner.h"

#include <memory>

#include <QApplication>

namespace kestrova::ui {

int run_main_window(kestrova::store::ClientStore& store, bool startup_update_checked,
                    AppEnvironment env) {
    std::unique_ptr<QApplication> own_application;
    if (QApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "kestrova-client";
        static char* argv[] = {name, nullptr};
        own_application = std::make_unique<QApplication>(argc, argv);
    }
    QApplication::setQuitOnLastWindowClosed(true);
    MerchantClientApp window(store, startup_update_checked, std::move(env));
    window.show();
    QApplication::exec();
    return 0;
}

}  // namespace kestrova::ui
