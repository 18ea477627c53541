// Callback keys: counts, bound objects, what the host hears.

#include <gtest/gtest.h>

#include <deque>

#include "core/callback_manager.h"
#include "tests/bridge/recording_host.h"
#include "tests/core/stage_fixture.h"

namespace stage_test {
namespace {

using stage::CallBackManager;
using stage::CallbackValue;

// Gives each test a recording host, so the checks compare what the host was told and not just the
// manager's own state.
class CallbackKeysTest : public StageFixture {
protected:
    void SetUp() override {
        StageFixture::SetUp();
        host_ = InstallRecordingHost();
    }
    CallBackManager& cb() { return CallBackManager::instance(); }
    std::shared_ptr<HostRecord> host_;
};

// A key starts with the count given to addMethod, and a report lowers it by one. The host hears
// nothing until the count runs out, and then gets the flag and result of that last report.
TEST_F(CallbackKeysTest, KeysAnswerOnlyWhenTheirCountRunsOut) {
    struct Report {
        bool ok;
        std::vector<CallbackValue> args;
    };
    struct Case {
        const char* name;
        int refCount;
        // A raise adds one to the count, so 1 plus three raises needs four reports, and the result
        // "done" of the fourth is the one sent.
        int raises;       // addMethodRefCount calls
        // Replaces the count instead of adding to it: 1 set to 2 needs two reports, not three.
        int setCount;     // setMethodRefCount value, 0 = not called
        std::vector<Report> reports;
        // The payloads expected at the host, one per answer: base name, "True" or "False", then
        // the first result item if there is one.
        std::vector<std::vector<std::string>> heard;
    } cases[] = {
        {"count 1 reported twice answers twice", 1, 0, 0, {{true, {}}, {false, {}}},
         {{"SetHairColor", "True"}, {"SetHairColor", "False"}}},
        {"count set to 2 answers once with the second flag", 1, 0, 2, {{true, {}}, {false, {}}}, {{"SetHairColor", "False"}}},
        {"three raises need four reports", 1, 3, 0, {{true, {}}, {true, {}}, {true, {}}, {true, {std::string("done")}}},
         {{"SetHairColor", "True", "done"}}},
        {"result sends a third item, only the first", 1, 0, 0, {{true, {std::string("/p/a.png"), std::string("more")}}},
         {{"SetHairColor", "True", "/p/a.png"}}},
        {"numbers in the general format", 1, 0, 0, {{true, {0.5f}}}, {{"SetHairColor", "True", "0.5"}}},
        {"empty result sends two items", 1, 0, 0, {{true, {}}}, {{"SetHairColor", "True"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The record lives across the cases, so old answers are removed before counting new ones.
        host_->answers.clear();
        std::string key = cb().addMethod("SetHairColor", c.refCount);
        ASSERT_EQ(key.rfind("SetHairColor_", 0), 0u);
        for (int i = 0; i < c.raises; ++i) cb().addMethodRefCount(key);
        if (c.setCount) cb().setMethodRefCount(key, c.setCount);
        for (auto& r : c.reports) cb().callBack(key, r.ok, r.args);
        auto answers = host_->Answers();
        ASSERT_EQ(answers.size(), c.heard.size());
        for (std::size_t i = 0; i < answers.size(); ++i) {
            EXPECT_EQ(answers[i].first, "SetHairColor");
            EXPECT_EQ(answers[i].second, c.heard[i]);
        }
        // A completed key is forgotten, even when a further report arrived after its completion,
        // as in the first case.
        EXPECT_FALSE(cb().isPending(key));
    }
}

// The role stays hidden while work is outstanding. With a count of 2 the first report changes
// nothing, and the second both shows the role and answers the host.
TEST_F(CallbackKeysTest, BoundObjectIsShownWhenTheKeyCompletes) {
    auto* role = engine::GameObject::Create("Role");
    role->SetActive(false);
    std::string key = cb().addMethod("CreateRole", 1);
    cb().addMethodRefCount(key);
    cb().setMethodObject(key, role);
    cb().callBack(key, true);
    EXPECT_FALSE(role->activeSelf());
    EXPECT_TRUE(host_->Answers().empty());
    cb().callBack(key, true, {std::string("1")});
    EXPECT_TRUE(role->activeSelf());
    EXPECT_EQ(host_->PayloadsOf("CreateRole"), (std::vector<std::vector<std::string>>{{"CreateRole", "True", "1"}}));
}

// The bound object may be destroyed while its key is pending. Completion then has nothing to show,
// but the host must still get its answer.
TEST_F(CallbackKeysTest, DestroyedBoundObjectStillCompletesTheKey) {
    auto* role = engine::GameObject::Create("Role");
    std::string key = cb().addMethod("CreateRole", 1);
    cb().setMethodObject(key, role);
    engine::DestroyImmediate(role);
    cb().callBack(key, false);
    EXPECT_EQ(host_->PayloadsOf("CreateRole").size(), 1u);
}

// The key here is "ChangeCloth_hand_" plus a number, and the host hears "ChangeCloth". A name
// without "_" is used whole, and it is answered even though it was not handed out by addMethod.
TEST_F(CallbackKeysTest, BaseNameIsTheTextBeforeTheFirstUnderscore) {
    std::string key = cb().addMethod("ChangeCloth_hand", 1);
    cb().callBack(key, true);
    cb().callBack("WakeUpUnityProgress", true, {0.6666667f});
    auto answers = host_->Answers();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].first, "ChangeCloth");
    EXPECT_EQ(answers[1].second, (std::vector<std::string>{"WakeUpUnityProgress", "True", "0.6666667"}));
    EXPECT_TRUE(LogContains(engine::LogType::Log, "CallBack  methodName=WakeUpUnityProgress isSucess=True"));
    EXPECT_TRUE(LogContains(engine::LogType::Log, "回调WakeUpUnityProgress成功！"));
}

// The second addMethod draws 12345 again while that key is pending, so it has to draw once more
// and take 54321. Reusing the number would merge two requests under one key.
TEST_F(CallbackKeysTest, CollidingKeyIsDrawnAgain) {
    std::deque<int> draws{12345, 12345, 54321};
    cb().setRandomSource([&](int low, int high) {
        EXPECT_EQ(low, 11111);
        EXPECT_EQ(high, 99999);
        int v = draws.front();
        draws.pop_front();
        return v;
    });
    EXPECT_EQ(cb().addMethod("Cmd", 1), "Cmd_12345");
    EXPECT_EQ(cb().addMethod("Cmd", 1), "Cmd_54321");
    EXPECT_EQ(cb().pendingCount("Cmd_12345"), 1);
}

// The lower bound can be drawn and the upper bound cannot: numbers run from 11111 to 99998.
TEST_F(CallbackKeysTest, DrawnNumbersStayInRange) {
    for (int i = 0; i < 2000; ++i) {
        std::string key = cb().addMethod("K", 1);
        // Skips the two characters "K_" to reach the number.
        int n = std::stoi(key.substr(2));
        ASSERT_GE(n, 11111);
        ASSERT_LT(n, 99999);
        // Completing the key at once frees its number, so pending keys do not pile up over the
        // 2000 draws.
        cb().callBack(key, true);
    }
}

// An exception from the host is logged and the key is still finished, so a failed answer is lost
// and not sent again. The same holds when no host can be made at all.
TEST_F(CallbackKeysTest, FailingHostIsLoggedAndNotRetried) {
    host_->failCalls = true;
    std::string key = cb().addMethod("Cmd", 1);
    cb().callBack(key, true);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "host refused Cmd"));
    EXPECT_FALSE(cb().isPending(key));
    stage::AndroidLink::SetHostFactory(nullptr);
    cb().callBack("Other", true);
    EXPECT_TRUE(LogContains(engine::LogType::Error, "no host application"));
}

}  // namespace
}  // namespace stage_test
