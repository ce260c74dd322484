#include "ui/owned_settings.h"

#include <QObject>

#include "store/client_store.h"
#include "ui/logic/settings_access.h"

namespace kestrova::ui {
namespace {

class SettingsHolder final : public QObject {
  public:
    SettingsHolder(QObject* owner, store::ClientStore& store) : QObject(owner), settings(store) {}
    StoreSettings<store::ClientStore> settings;
};

}  // namespace

SettingsAccess& owned_settings(QObject* owner, store::ClientStore& store) {
    return (new SettingsHolder(owner, store))->settings;
}

}  // namespace kestrova::ui
