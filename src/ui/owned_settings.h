#pragma once

namespace kestrova::store {
class ClientStore;
}

class QObject;

namespace kestrova::ui {

class SettingsAccess;

// Settings over the store that live exactly as long as their owner. Remembered window sizes and
// column widths are written while windows close, which may come after the section that built
// them is gone (a dialog still open when the login ends); their settings therefore belong to the
// widgets themselves. The store must outlive the owner.
SettingsAccess& owned_settings(QObject* owner, store::ClientStore& store);

}  // namespace kestrova::ui
