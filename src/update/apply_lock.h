#pragma once

#include <filesystem>
#include <memory>

namespace kestrova::platform {
class SingleInstanceLock;
}

namespace kestrova::update {

// Held while an update is applied to, or recovered in, one install directory, so that a client or
// wizard starting meanwhile never rolls back an apply that is still running. Named after the
// folder: updates of different install directories do not wait for each other.
class ApplyLock {
  public:
    explicit ApplyLock(const std::filesystem::path& resolved_install_dir);
    ~ApplyLock();
    ApplyLock(const ApplyLock&) = delete;
    ApplyLock& operator=(const ApplyLock&) = delete;

    // False while another process holds it.
    bool held() const;

  private:
    std::unique_ptr<platform::SingleInstanceLock> lock_;
};

}  // namespace kestrova::update
