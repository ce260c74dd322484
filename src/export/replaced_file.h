#pragma once

#include <filesystem>
#include <functional>

// Writes a file beside its final name and moves it there only once it is complete, so that a
// failed export never leaves half a file where the merchant looks.
namespace kestrova::table_export {

void write_replacing(const std::filesystem::path& file,
                     const std::function<void(const std::filesystem::path& partial)>& write);

}  // namespace kestrova::table_export
