#pragma once

#include <map>
#include <string>

#include "ui/logic/settings_access.h"

namespace kestrova::ui::testing {

// Settings in a map, with a count of writes per key.
class MemorySettings final : public SettingsAccess {
  public:
    std::string get_setting(const std::string& key,
                            const std::string& default_value = "") const override {
        const auto found = values.find(key);
        return found == values.end() ? default_value : found->second;
    }
    void set_setting(const std::string& key, const std::string& value) override {
        values[key] = value;
        ++writes[key];
    }

    std::map<std::string, std::string> values;
    std::map<std::string, int> writes;
};

}  // namespace kestrova::ui::testing
