#include "ui/main_window_runner.h"

#include <memory>

#include <QApplication>

#include "ui/merchant_client_app.h"

namespace kestrova::ui {

int run_main_window(kestrova::store::ClientStore& store, bool startup_update_checked) {
    std::unique_ptr<QApplication> own_application;
    if (QApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "kestrova-client";
        static char* argv[] = {name, nullptr};
        own_application = std::make_unique<QApplication>(argc, argv);
    }
    QApplication::setQuitOnLastWindowClosed(true);
    MerchantClientApp window(store, startup_update_checked, production_app_environment());
    window.show();
    QApplication::exec();
    return 0;
}

}  // namespace kestrova::ui
