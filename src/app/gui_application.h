#pragma once

class QApplication;

namespace kestrova::app {

// The one QApplication of the process, created on first use; nullptr when no display can be used
// (then every window of start-up quietly stays absent).
QApplication* gui_application();

}  // namespace kestrova::app
