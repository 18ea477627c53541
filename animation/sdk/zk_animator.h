#pragma once
// ZKAnimator: the per-role state machine of the compact clips, a scene
// component on the role's object. It holds named states, one AnyState whose
// transitions are tested before the current state's, the role's players and
// the current state's name. In the frame's update phase it updates its
// players, then the current state; a turn the state makes (its end
// transition) shows on the players in the next frame.
//
// The command layer adds one to every role when the role is created (kept in
// ZKAtorManager::Animators) and fills it with states; it dies with the
// role's object, and no end event is raised then. OnStateEndEvent keeps
// duplicate subscriptions and is raised over a copy of its list, so a
// handler may unsubscribe itself. Names are exact and case-sensitive; names
// that resolve to nothing change nothing. Main thread only.

#include <map>
#include <memory>
#include <span>
#include <string>

#include "animation/sdk/zk_animation_player.h"
#include "animation/sdk/zk_fsm_state.h"
#include "engine/core/event.h"
#include "engine/core/mono_behaviour.h"

namespace engine {
class Node;
}

namespace ZK::Animation {

// Controller assets (zk_animator_controller.h); state machines are built from one at start.
class ZKAnimatorControllerBase;
class ZKAnimatorController;
class ZKAnimatorOverrideController;
namespace Node {
class ZKStateNode;
}

class ZKAnimator : public engine::MonoBehaviour {
    ENGINE_COMPONENT(ZKAnimator)

public:
    // (name of the state whose clip time is over)
    using OnStateEndDelegate = void(const std::string& stateName);

    ZKAnimator();
    // A copy takes the controller only: states and players are built anew.
    ZKAnimator(const ZKAnimator& other);
    ~ZKAnimator() override;

    IZKFSMState* AnyState() const noexcept { return anyState_.get(); }
    const std::string& CurrentState() const noexcept { return curStateName_; }
    const std::string& DefaultState() const noexcept { return defaultState_; }
    // Subscribe with OnStateEndEvent.Add(key, handler), unsubscribe with Remove(key).
    engine::Event<const std::string&> OnStateEndEvent;

    // A new clip state (or clip and sound state) of this animator at the
    // given speed; not registered.
    std::shared_ptr<IZKFSMState> CreateState(std::shared_ptr<IZKAnimationClip> clip, float speed);
    std::shared_ptr<IZKFSMState> CreateState(std::shared_ptr<IZKAnimationClip> clip,
                                             std::shared_ptr<engine::AudioClip> audioClip, float speed);
    // Registers (or replaces) the state under the name. As default, the name
    // becomes current and default and the state is entered with fade 0; the
    // state current before is not exited.
    void AddState(const std::string& name, std::shared_ptr<IZKFSMState> state, bool isDefault);
    // The current state first ends (SetEnd), then no state is current; every
    // registered state drops its transitions to the name (the AnyState keeps
    // its own).
    void RemoveState(const std::string& name);  // name may be CurrentState()
    // Exits the current state and unregisters every state; the AnyState keeps
    // its transitions and the players go on playing.
    void ClearState();
    // ClearState, then LoadController again.
    void Reload();
    // Builds states from the controller by its kind: a graph, an override
    // controller over a graph; nothing for none or another kind.
    void LoadController();
    // One state per state node in list order (an empty name registers
    // nothing, a repeated name keeps the later); Entry-fed states are
    // entered as they come, the last staying current and default; then the
    // transitions drawn out of each state node and the AnyState node.
    // Malformed wiring is skipped. Nothing without a graph or a node list.
    void LoadController(const ZKAnimatorController* graph);
    void LoadController(const ZKAnimatorOverrideController* overrideController);
    // A clip-and-sound state of the node's clips (a group of the members
    // that decode), sound and speed.
    std::shared_ptr<IZKFSMState> ConvertNode(const Node::ZKStateNode& node);
    // As ConvertNode, with text assets and sounds swapped by asset name.
    std::shared_ptr<IZKFSMState> ConvertNodeWithOverride(const Node::ZKStateNode& node,
                                                         const ZKAnimatorOverrideController& overrideController);
    // True when an input port of the node is joined to an Entry node.
    static bool IsDefault(const Node::ZKStateNode& node);
    // Adds to `state` the transitions drawn out of the node's "out" port.
    static void SetupTransition(const engine::Node& node, IZKFSMState& state);

    const std::shared_ptr<ZKAnimatorControllerBase>& controller() const noexcept { return controller_; }
    // Templates only: nothing at run time sets a controller.
    void setController(std::shared_ptr<ZKAnimatorControllerBase> controller) { controller_ = std::move(controller); }

    IZKFSMState* GetState(const std::string& name) const;
    bool IsValid(const std::string& name) const;
    std::size_t stateCount() const noexcept { return dicState_.size(); }

    void TurnState(const std::string& oldName, const std::string& newName, std::span<const float> keys);
    void TurnDefault();
    void SetTrigger(const std::string& trigger);
    void SetInt(std::int32_t value);
    void SetFloat(float value);
    // The current clip state's time is over: its end transition, if any, is
    // taken, then OnStateEndEvent is raised with its name.
    void SetEnd();
    // The named state takes the clip and, when it takes sounds, the sound
    // (also none).
    void ReplaceClip(const std::string& name, std::shared_ptr<IZKAnimationClip> clip,
                     std::shared_ptr<engine::AudioClip> audioClip);

    const Player::PlayerList& players() const noexcept { return *players_; }

    void Start() override { LoadController(); }
    void Update() override;

private:
    template <class V>
    void TurnOnMatch(const V& value);
    std::shared_ptr<IZKFSMState> Resolve(const std::string& name) const;

    std::shared_ptr<ZKAnimatorControllerBase> controller_;
    std::map<std::string, std::shared_ptr<IZKFSMState>> dicState_;
    std::shared_ptr<Player::PlayerList> players_;
    std::string curStateName_;
    std::string defaultState_;
    std::shared_ptr<FSM::ZKAnyState> anyState_;
};

}  // namespace ZK::Animation
