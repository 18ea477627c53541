// The dispatcher's effect rows, bound as the stage binds them, answer as the
// effect manager does: the host hears the command name and the flag.

#include <gtest/gtest.h>

#include "bridge/dispatcher/native_dispatcher.h"
#include "bridge/dispatcher/stage_services.h"
#include "content/init_native_interaction.h"
#include "tests/stage/effects/effect_fixture.h"

namespace stage_test {
namespace {

class EffectRows : public EffectFixture {
protected:
    // The base fixture's ResetAll does not clear the services or these two callbacks, so they are
    // dropped here, or they would stay set for the next test.
    void TearDown() override {
        stage::NativeDispatcher::SetServices({});
        stage::InitNativeInteraction::callUnityText = nullptr;
        stage::InitNativeInteraction::callUnityBytes = nullptr;
        EffectFixture::TearDown();
    }
};

TEST_F(EffectRows, GenerateAndCloseAnswerThroughTheDispatcher) {
    stage::BindDispatcherServices();
    struct Row {
        const char* command;
        const char* params;
        const char* flag;
    };
    // The rows share one stage, so their order matters. The empty name is closed before anything
    // has loaded, the first "sparkle" loads its bundle, and the second finds that looping instance
    // still playing. "nothing_here" fails to load and so cannot be closed either.
    const std::vector<Row> rows = {
        {"CloseEffect", "", "True"},
        {"GenerateEffect", "sparkle", "True"},
        {"GenerateEffect", "sparkle", "True"},
        {"GenerateEffect", "nothing_here", "False"},
        {"CloseEffect", "nothing_here", "False"},
        {"CloseEffect", "sparkle", "True"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.command) + " " + r.params);
        const std::size_t before = host_->Answers().size();
        stage::NativeDispatcher::CallUnity(r.command, r.params);
        // A first load answers only in a later frame, so each row gets three frames before its
        // answer is read.
        engine::Player::RunFrames(3);
        const auto answers = host_->Answers();
        // Exactly one new answer is required, so a missing or doubled one stops the test before
        // back() is read.
        ASSERT_EQ(answers.size(), before + 1);
        EXPECT_EQ(answers.back().first, r.command);
        EXPECT_EQ(answers.back().second, (std::vector<std::string>{r.command, r.flag}));
    }
}

}  // namespace
}  // namespace stage_test
