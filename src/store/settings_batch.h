#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kestrova::store {

// Several settings read, or written, in one transaction, so a reader never sees half of a switch.
using SettingValues = std::map<std::string, std::string>;

// The stored values of the keys; keys without a row are absent from the answer.
SettingValues read_settings(const std::filesystem::path& db_path,
                            const std::vector<std::string>& keys);

void write_settings(const std::filesystem::path& db_path,
                    const std::vector<std::pair<std::string, std::string>>& values);

// The value of a key, empty when absent.
std::string value_of(const SettingValues& values, const std::string& key);

}  // namespace kestrova::store
