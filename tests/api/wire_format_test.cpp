#include "api/wire_format.h"

#include <gtest/gtest.h>

#include "api/api_error.h"

namespace kestrova::api {
namespace {

TEST(FormEncode, Utf8PercentEscapesAndPlusForSpace) {
    const std::pair<const char*, const char*> cases[] = {
        {"s1", "s1"},
        {"a b", "a+b"},
        {"张三", "%E5%BC%A0%E4%B8%89"},
        {"a&b=c+d/e?f#g%", "a%26b%3Dc%2Bd%2Fe%3Ff%23g%25"},
        {"1-0_x.y~z", "1-0_x.y~z"},
        {"", ""},
    };
    for (const auto& [text, encoded] : cases) EXPECT_EQ(form_encode(text), encoded) << text;
}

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
