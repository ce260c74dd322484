#include <algorithm>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "ui/logic/review_messages.h"
#include "ui/logic/task_messages.h"

// The sections subscribe to the kinds their handling names: a kind left out of a list would
// never reach its section, a kind listed but not handled would be a dead subscription.
namespace kestrova::ui {
namespace {

using sync::UiMessage;
using sync::UiMessageKind;

bool listed(std::span<const UiMessageKind> kinds, UiMessageKind kind) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

TEST(SectionMessageKinds, EachSectionSubscribesToExactlyTheKindsItHandles) {
    const auto last = static_cast<int>(UiMessageKind::error);
    for (int value = 0; value <= last; ++value) {
        const auto kind = static_cast<UiMessageKind>(value);
        const std::string name(sync::kind_name(kind));
        ASSERT_FALSE(name.empty()) << value;
        const UiMessage message{kind};
        EXPECT_EQ(tasks_message_handling(message).has_value(), listed(TASKS_MESSAGE_KINDS, kind))
            << "tasks: " << name;
        EXPECT_EQ(review_message_outcome(message, {}).addressed, listed(REVIEW_MESSAGE_KINDS, kind))
            << "review: " << name;
    }
}

}  // namespace
}  // namespace kestrova::ui
