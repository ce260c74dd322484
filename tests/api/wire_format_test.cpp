#include "api/wire_format.h"

#include <gtest/gtest.h>

#include "api/api_error.h"

namespace kestrova::api {
namespace {

TEST(PathWithQuery, KeysInOrderAndNoQuestionMarkWithoutKeys) {
    EXPECT_EQ(path_with_query("/api/client/requests/pending/", {}),
              "/api/client/requests/pending/");
    EXPECT_EQ(
        path_with_query("/api/client/tasks/pull/", {{"status", "waiting"}, {"subject_id", "s1"}}),
        "/api/client/tasks/pull/?status=waiting&subject_id=s1");
}

TEST(PathId, SafeIdsPassUnchangedUnsafeOnesAreRefused) {
    for (const char* id : {"req-1", "9f1c2a", "T_1.2", "任务1"}) EXPECT_EQ(path_id(id), id);
    for (const char* id : {"", "a/b", "a?b", "a#b", "..", "a..b", "a\\b", "%2F", "a\tb", "a\x7f"}) {
        EXPECT_THROW(path_id(id), MerchantClientApiError) << id;
    }
}

}  // namespace
}  // namespace kestrova::api
