#include "export/replaced_file.h"

#include <system_error>

#include "core/paths.h"
#include "export/table_export.h"

namespace kestrova::table_export {

void write_replacing(const std::filesystem::path& file,
                     const std::function<void(const std::filesystem::path& partial)>& write) {
    std::filesystem::path partial = file;
    partial += ".part";
    std::error_code ignored;
    try {
        write(partial);
    } catch (...) {
        std::filesystem::remove(partial, ignored);
        throw;
    }
    std::error_code error;
    std::filesystem::rename(partial, file, error);
    if (error) {
        std::filesystem::remove(partial, ignored);
        throw ExportError("无法写入文件 " + core::path_to_utf8(file) + "：" + error.message());
    }
}

}  // namespace kestrova::table_export
