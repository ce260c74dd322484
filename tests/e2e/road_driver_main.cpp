// The real client program with a merchant's hands on its window (see RoadRemote): the same
// start-up, store, sync engine, sections, browser and mail as kestrova-client, driven through
// commands on standard input.
#include <cstdlib>

#include <QApplication>

#include "app/client_environment.h"
#include "app/client_program.h"
#include "app/gui_application.h"
#include "road_remote.h"
#include "ui/merchant_client_app.h"

namespace {

int run_driven_window(kestrova::store::ClientStore& store, bool startup_update_checked) {
    using namespace kestrova;
    if (app::gui_application() == nullptr) return 1;
    QApplication::setQuitOnLastWindowClosed(true);
    sync::BackgroundJobs jobs;
    ui::MerchantClientApp window(store, startup_update_checked,
                                 app::production_app_environment(jobs));
    window.show();
    e2e::RoadRemote remote(window);
    QApplication::exec();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::quick_exit(kestrova::app::run_client_program(argc, argv, run_driven_window));
}
