#pragma once

#include <string>
#include <vector>

#include "platform/windows_mutex_api.h"

namespace kestrova::test {

// Answers as a scripted Windows would and records every call.
class ScriptedMutexApi final : public platform::WindowsMutexApi {
  public:
    platform::MutexHandle next_handle = 42;
    std::uint32_t next_error = 0;
    std::vector<std::string> calls;

    platform::MutexHandle create_mutex(const std::string& name) override {
        calls.push_back("create " + name);
        return next_handle;
    }
    std::uint32_t get_last_error() override { return next_error; }
    bool release_mutex(platform::MutexHandle handle) override {
        calls.push_back("release " + std::to_string(handle));
        return true;
    }
    bool close_handle(platform::MutexHandle handle) override {
        calls.push_back("close " + std::to_string(handle));
        return true;
    }
};

}  // namespace kestrova::test
