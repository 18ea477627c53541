// Seeds in fuzz/corpus/node_graph/. Feeds arbitrary bytes to the node-graph
// reader with the controller node types registered (assets resolve to
// nothing), then writes what was read, reads that back and checks the
// writer's form is a fixed point. A read graph is also built into a state
// machine's wiring walk, so malformed joins are exercised too.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "animation/sdk/zk_animator.h"
#include "animation/sdk/zk_animator_controller.h"
#include "animation/sdk/zk_fsm_state.h"
#include "engine/core/debug.h"
#include "engine/graph/node_graph_format.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Debug::setLogEnabled(false);
    ZK::Animation::RegisterAnimationSdkTypes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace F = engine::NodeGraphFormat;
    const auto none = [](const engine::AssetReference&) { return std::shared_ptr<engine::Object>(); };
    const std::span<const std::uint8_t> bytes(data, size);
    auto graph = F::Read(bytes, none, nullptr);
    if (!graph) return 0;
    const auto first = F::Write(*graph);
    if (!F::Check(first).empty()) std::abort();
    auto again = F::Read(first, none, nullptr);
    if (!again || F::Write(*again) != first) std::abort();
    ZK::Animation::FSM::ZKAnyState sink;
    for (const auto& n : graph->nodes()) {
        if (!n) continue;
        (void)n->NodeName();
        if (auto* s = dynamic_cast<const ZK::Animation::Node::ZKStateNode*>(n.get()))
            (void)ZK::Animation::ZKAnimator::IsDefault(*s);
        ZK::Animation::ZKAnimator::SetupTransition(*n, sink);
    }
    return 0;
}
