// The result words other programs read on the bus and in logs: each both ways,
// and words that name no result refused.
#include "lamp/command_result.h"

#include <gtest/gtest.h>

namespace tavirel {
namespace {

TEST(CommandResult, EachResultHasItsWordBothWays) {
    const std::pair<CommandResult, const char*> cases[] = {
        {CommandResult::Done, "done"},
        {CommandResult::NoLamp, "no-lamp"},
        {CommandResult::WriteFailed, "write-failed"},
        {CommandResult::NoAccess, "no-access"},
    };
    for (const auto& [result, word] : cases) {
        EXPECT_EQ(resultName(result), word);
        EXPECT_EQ(resultFromName(word), result) << word;
    }
}

TEST(CommandResult, OtherWordsAreRefused) {
    for (const char* word :
         {"", "Done", "no lamp", "no_lamp", "done ", "write-failed\n", "failed", "no-access-x"}) {
        EXPECT_EQ(resultFromName(word), std::nullopt) << word;
    }
}

}  // namespace
}  // namespace tavirel
