#include "update/apply_lock.h"

#include "core/paths.h"
#include "core/text.h"
#include "crypto/sha256.h"
#include "platform/single_instance_lock.h"

namespace kestrova::update {

ApplyLock::ApplyLock(const std::filesystem::path& resolved_install_dir) {
    // Lower-cased: on Windows C:\Kestrova and c:\kestrova are one folder.
    const std::string digest =
        crypto::sha256_hex(core::to_lower_ascii(core::path_to_utf8(resolved_install_dir)));
    lock_ = std::make_unique<platform::SingleInstanceLock>("Local\\KestrovaUpdateApply-" +
                                                           digest.substr(0, 24));
    lock_->acquire();
}

ApplyLock::~ApplyLock() { lock_->release(); }

bool ApplyLock::held() const { return lock_->held(); }

}  // namespace kestrova::update
