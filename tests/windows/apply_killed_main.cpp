// Applies a staged update and is killed the moment its n-th write to the disk begins, as a
// merchant's power cut or the task manager would end it:
//   kestrova_apply_killed <install dir> <staging dir> <manifest> <n>
// Ends with status 9 when killed; 0 or 1 when the application ended by itself first.
#include <windows.h>

#include <string>
#include <string_view>

#include "core/paths.h"
#include "platform/program_arguments.h"
#include "update/apply_update.h"

namespace {

using kestrova::update::UpdateFileSystem;
namespace fs = std::filesystem;

class KillingDisk final : public UpdateFileSystem {
  public:
    explicit KillingDisk(int kill_at) : kill_at_(kill_at) {}

    void copy_file(const fs::path& source, const fs::path& target,
                   std::string_view expected_sha256) override {
        count();
        UpdateFileSystem::copy_file(source, target, expected_sha256);
    }
    void remove_file(const fs::path& target) override {
        count();
        UpdateFileSystem::remove_file(target);
    }
    void preserve_file(const fs::path& source, const fs::path& backup) override {
        count();
        UpdateFileSystem::preserve_file(source, backup);
    }

  private:
    void count() {
        if (++operations_ == kill_at_) TerminateProcess(GetCurrentProcess(), 9);
    }

    int kill_at_;
    int operations_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    using kestrova::core::path_from_utf8;
    const auto args = kestrova::platform::program_arguments(argc, argv);
    if (args.size() != 5) return 2;
    KillingDisk disk(std::stoi(args[4]));
    try {
        kestrova::update::apply_update_from_staging(
            path_from_utf8(args[1]), path_from_utf8(args[2]), path_from_utf8(args[3]), std::nullopt,
            kestrova::update::ApplyServices{nullptr, &disk});
    } catch (const std::exception&) {
        return 1;
    }
    return 0;
}
