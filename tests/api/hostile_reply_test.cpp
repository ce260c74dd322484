// Replies made to hurt the client: megabytes of nesting and of error text, from the real sandbox.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "api/merchant_client_api.h"
#include "api/reply_limits.h"
#include "api_error_capture.h"
#include "core/text.h"
#include "support/service_sandbox.h"

namespace kestrova::api {
namespace {

using nlohmann::json;

// How a call ended in a child process.
enum ChildOutcome : int {
    MALFORMED_REPLY_ERROR = 0,
    NO_ERROR = 1,
    OTHER_API_ERROR = 2,
    OUT_OF_MEMORY = 3,
    OTHER_EXCEPTION = 4,
};

std::size_t address_space_in_use() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Runs the call in a child whose address space may grow by `allowance` bytes at most: the outcome,
// or 128 + the signal that ended the child.
int outcome_under_memory_limit(const std::function<void()>& call, std::size_t allowance) {
    const pid_t child = ::fork();
    if (child == 0) {
        const rlim_t limit = address_space_in_use() + allowance;
        const rlimit bound{limit, limit};
        if (::setrlimit(RLIMIT_AS, &bound) != 0) ::_exit(OTHER_EXCEPTION);
        int outcome = NO_ERROR;
        try {
            call();
        } catch (const MerchantClientApiError& error) {
            outcome = error.kind() == ApiErrorKind::malformed_reply &&
                              std::string(error.what()) == INVALID_REPLY_MESSAGE
                          ? MALFORMED_REPLY_ERROR
                          : OTHER_API_ERROR;
        } catch (const std::bad_alloc&) {
            outcome = OUT_OF_MEMORY;
        } catch (...) {
            outcome = OTHER_EXCEPTION;
        }
        ::_exit(outcome);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class HostileReply : public ::testing::Test {
  protected:
    MerchantClientApi api() const {
        return {.base_url = sandbox.http_url(), .device_id = "d", .device_token = "t"};
    }

    test::ServiceSandbox sandbox;
};

// 20 MB of nested lists inside a list reply's bound used to become some 1.5 GB of parsed values
// before the depth was looked at. Bounded while parsing, the call fails as a malformed reply in
// an address space of a quarter of that.
TEST_F(HostileReply, MegabytesOfNestingFailAsMalformedUnderAMemoryLimit) {
    const std::string nesting(20 * 1024 * 1024, '[');
    ASSERT_LT(nesting.size(), LIST_REPLY_MAX_BYTES);
    const struct {
        const char* path;
        int status;
        std::function<void(const MerchantClientApi&)> call;
    } cases[] = {
        {"/api/client/requests/pending/", 200,
         [](const MerchantClientApi& a) { a.pending_requests(); }},
        {"/api/client/tasks/pull/", 400,
         [](const MerchantClientApi& a) { a.pull_waiting_tasks(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        sandbox.control("POST", "faults/clear");
        sandbox.add_fault(
            {{"kind", "raw"}, {"path", c.path}, {"status", c.status}, {"body", nesting}});
        const MerchantClientApi client = api();
        EXPECT_EQ(outcome_under_memory_limit([&] { c.call(client); }, std::size_t{384} << 20),
                  MALFORMED_REPLY_ERROR);
    }
}

// A refusal with hundreds of kilobytes of text reaches the caller cut to a few hundred
// characters; one larger than a record's bound is refused while it arrives.
TEST_F(HostileReply, HugeErrorTextsAreCutOrRefused) {
    std::string reason;
    while (reason.size() < 300 * 1024) reason += "登录失败";
    const struct {
        const char* name;
        json fault;
        std::string expected;
    } cases[] = {
        {"300 KB message",
         {{"kind", "json_error"}, {"status", 401}, {"json", {{"message", reason}}}},
         core::utf8_truncate(reason, MAX_ERROR_TEXT_CHARS) + "…"},
        {"300 KB plain text",
         {{"kind", "raw"}, {"status", 403}, {"body", reason}},
         core::utf8_truncate(reason, MAX_ERROR_TEXT_CHARS) + "…"},
        {"4 MB message",
         {{"kind", "json_error"},
          {"status", 401},
          {"json", {{"message", std::string(4 << 20, 'x')}}}},
         INVALID_REPLY_MESSAGE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sandbox.control("POST", "faults/clear");
        json fault = c.fault;
        fault["path"] = "/api/client/login/";
        sandbox.add_fault(fault);
        EXPECT_EQ(testing_support::error_of(
                      [&] { api().login(LoginForm{.username = "u", .password = "p"}); }),
                  c.expected);
    }
}

}  // namespace
}  // namespace kestrova::api
