#pragma once
// A stage for the effect and music services: offline bundles made by the
// test, the instantiation queue in test mode, and a host that records every
// answer.
//
// Effect bundles: "sparkle" (a looping 2 s system on the root, a child
// "ring" with its own system and a grandchild "dust"), "burst" (a 1 s
// one-shot system), "bare" (a root without a particle system) and "text"
// (a bundle whose asset is no template).

#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "tests/bridge/recording_host.h"
#include "tests/support/player_fixture.h"

namespace stage_test {

class EffectFixture : public PlayerFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    static void ResetAll();

    // A fresh key for `command` with one pending report.
    static std::string Key(const std::string& command);
    // The flags the host heard for `command`, in order ("True"/"False").
    std::vector<std::string> Flags(const std::string& command);

    std::shared_ptr<HostRecord> host_;
};

}  // namespace stage_test
