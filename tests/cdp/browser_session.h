#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace kestrova::test {

// The launcher script that tests give as CHROME_PATH.
std::filesystem::path chromium_launcher();

// Headless Chromium on a free debugging port with a fresh profile, through the launcher.
class ChromiumSession {
  public:
    explicit ChromiumSession(const std::string& start_url = "about:blank");
    int port() const { return port_; }

  private:
    TempDir profile_;
    int port_;
    std::unique_ptr<ChildProcess> process_;
};

// Python's http.server on 127.0.0.1 over a directory, on a free port.
class PageServer {
  public:
    explicit PageServer(const std::filesystem::path& directory);
    int port() const { return port_; }
    // "http://127.0.0.1:{port}/{name}"; with the other host "localhost" (another site, so its
    // pages run as cross-origin frames).
    std::string url(const std::string& name, bool other_site = false) const;

  private:
    int port_;
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace kestrova::test
