#pragma once

#include <string>

namespace kestrova::ui {

// The part of the store the window helpers need: text settings. The store itself satisfies it
// through StoreSettings, tests through an in-memory map.
class SettingsAccess {
  public:
    virtual ~SettingsAccess() = default;
    virtual std::string get_setting(const std::string& key,
                                    const std::string& default_value = "") const = 0;
    virtual void set_setting(const std::string& key, const std::string& value) = 0;
};

template <class Store>
class StoreSettings final : public SettingsAccess {
  public:
    explicit StoreSettings(Store& store) : store_(store) {}
    std::string get_setting(const std::string& key,
                            const std::string& default_value = "") const override {
        return store_.get_setting(key, default_value);
    }
    void set_setting(const std::string& key, const std::string& value) override {
        store_.set_setting(key, value);
    }

  private:
    Store& store_;
};

}  // namespace kestrova::ui
