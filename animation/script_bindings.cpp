/*
 * Makes the animation system callable from the script module. States and clips are held by
 * shared_ptr, so they cross as box objects, and the two ValueConvert specializations wrap and
 * unwrap them, with nil standing for null. RegisterAnimationScriptBindings registers the classes
 * and functions and then calls the other binders, among them BindActionManager, which sorts out
 * overloaded operations by looking at the arguments. State-end subscriptions live in one static
 * list shared by the add and remove methods.
 */
#include "animation/script_bindings.h"

#include <list>

#include "animation/action_manager.h"
#include "animation/sdk/zk_animation_clip_loader.h"
#include "animation/zk_ator_manager.h"
#include "engine/core/transform.h"
#include "engine/script/script_bindings.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace animation {

namespace {

// A state or clip crossing into the module. The AnyState belongs to its
// animator: its box holds no share of it and checks the animator is alive.
class ZKStateBox final : public engine::Object {
public:
    // Without an owner the box counts as owning its state. The initializers depend on the
    // declaration order: owned_ reads owner_, so it has to stay declared after it.
    ZKStateBox(std::shared_ptr<IZKFSMState> s, engine::Ref<ZKAnimator> owner = {})
        : state(std::move(s)), owner_(std::move(owner)), owned_(!owner_) {}
    // For a borrowed state this gives null once the animator is gone, so callers must test the
    // result on each use.
    IZKFSMState* get() const { return owned_ || owner_ ? state.get() : nullptr; }
    std::shared_ptr<IZKFSMState> state;

private:
    engine::Ref<ZKAnimator> owner_;
    // Fixed at construction, because later an owner that has been destroyed could not be told from
    // one that was never given.
    bool owned_;
};

// Holds a share of the clip, which therefore lives at least as long as the box.
class ZKClipBox final : public engine::Object {
public:
    explicit ZKClipBox(std::shared_ptr<IZKAnimationClip> c) : clip(std::move(c)) {}
    std::shared_ptr<IZKAnimationClip> clip;
};

template <class Box>
engine::script::ScriptValue Boxed(std::shared_ptr<Box> box) {
    // The value carries the box twice: as an object reference, which the converters cast back to
    // the box type, and as a shared_ptr, which keeps the box alive while the value exists.
    return engine::script::NativeObject{engine::Ref<engine::Object>(box.get()), box};
}

// Module handlers of one animator's state-end event; the entry's address
// is its subscription key.
struct StateEndHandler {
    engine::Ref<ZKAnimator> animator;
    engine::script::ScriptRef function;
};
// A std::list keeps each entry at a fixed address while others come and go. A vector could move
// its entries and break the subscription keys.
std::list<StateEndHandler>& Handlers() {
    static std::list<StateEndHandler> handlers;
    return handlers;
}

// Declared ahead because RegisterAnimationScriptBindings calls it before its definition; both
// unnamed namespace blocks in this source are the same namespace.
void BindActionManager();

}  // namespace

void BindFaceRecorder();  // face_recorder_bindings.cpp

}  // namespace animation

namespace engine::script {

// Has to be declared before the bindings below first use the conversion, or the primary template
// would be instantiated instead.
template <>
struct ValueConvert<std::shared_ptr<animation::IZKFSMState>> {
    // nil becomes null. A value that is not a live state box ends in ThrowBadArgument, which
    // reports argument position i and does not return.
    static std::shared_ptr<animation::IZKFSMState> From(const ScriptValue& v, int i) {
        if (std::holds_alternative<std::monostate>(v)) return nullptr;
        if (auto* n = std::get_if<NativeObject>(&v))
            if (auto* box = dynamic_cast<animation::ZKStateBox*>(n->object.get())) return box->state;
        ThrowBadArgument(i, "IZKFSMState", v);
    }
    static ScriptValue To(std::shared_ptr<animation::IZKFSMState> s) {
        if (!s) return std::monostate{};
        // Each crossing makes a new box, so the same state passed twice arrives as two boxes
        // sharing one state.
        return animation::Boxed(std::make_shared<animation::ZKStateBox>(std::move(s)));
    }
};

// Follows the same rules as the state conversion: nil and null map to each other, and another kind
// of value is rejected.
template <>
struct ValueConvert<std::shared_ptr<animation::IZKAnimationClip>> {
    static std::shared_ptr<animation::IZKAnimationClip> From(const ScriptValue& v, int i) {
        if (std::holds_alternative<std::monostate>(v)) return nullptr;
        if (auto* n = std::get_if<NativeObject>(&v))
            if (auto* box = dynamic_cast<animation::ZKClipBox*>(n->object.get())) return box->clip;
        ThrowBadArgument(i, "IZKAnimationClip", v);
    }
    static ScriptValue To(std::shared_ptr<animation::IZKAnimationClip> c) {
        if (!c) return std::monostate{};
        return animation::Boxed(std::make_shared<animation::ZKClipBox>(std::move(c)));
    }
};

}  // namespace engine::script

namespace animation {

// Registration goes class by class. The lambdas take their arguments by value, already converted
// from script values, and pass them on to the static functions.
void RegisterAnimationScriptBindings() {
    using B = engine::script::ScriptBindings;
    using engine::script::ScriptRef;
    using StatePtr = std::shared_ptr<IZKFSMState>;
    using ClipPtr = std::shared_ptr<IZKAnimationClip>;

    auto& manager = B::StaticClass("ZKAtorManager");
    // The module keeps the animator in its own map: `map[id] = map[id] or
    // ZKAtorManager.AddZKAnimatorToDic(id, gameObject)`.
    B::Function(manager, "AddZKAnimatorToDic", [](std::string id, engine::GameObject* gameObject) -> ZKAnimator* {
        // A temporary map stands in for the caller's own. It starts empty, so a missing id
        // afterwards means that no animator was added, and the script gets nil.
        ZKAnimatorMap map;
        ZKAtorManager::AddZKAnimatorToDic(map, id, gameObject);
        auto it = map.find(id);
        return it == map.end() ? nullptr : it->second.get();
    });
    B::Function(manager, "CreateState",
                [](ZKAnimator* animator, ClipPtr clip) { return ZKAtorManager::CreateState(animator, std::move(clip)); });
    B::Function(manager, "AddState", [](ZKAnimator* animator, std::string name, StatePtr state) {
        ZKAtorManager::AddState(animator, name, std::move(state));
    });
    B::Function(manager, "ReplaceClip", [](ZKAnimator* animator, std::string name, ClipPtr clip) {
        ZKAtorManager::ReplaceClip(animator, name, std::move(clip));
    });
    B::Function(manager, "SetTrigger",
                [](ZKAnimator* animator, std::string trigger) { ZKAtorManager::SetTrigger(animator, trigger); });
    B::Function(manager, "AddBodyAnimation",
                [](std::string roleID, std::string animPath, std::string previousName, std::string methodName) {
                    ZKAtorManager::AddBodyAnimation(roleID, animPath, previousName, methodName);
                });
    B::Function(manager, "OnPlayZKBodyAnimation",
                [](std::string roleID, std::string animCondition, std::string methodName) {
                    ZKAtorManager::OnPlayZKBodyAnimation(roleID, animCondition, methodName);
                });

    auto& animator = B::ObjectClass<ZKAnimator>("ZKAnimator", "MonoBehaviour");
    B::Property<ZKAnimator>(
        animator, "AnyState",
        [](ZKAnimator* a) {
            // The aliasing constructor with an empty shared_ptr gives a pointer that has no
            // reference count and never deletes its target. Passing the animator as owner makes
            // the box check that it still exists.
            StatePtr any(StatePtr{}, a->AnyState());  // not shared: the animator owns it
            return Boxed(std::make_shared<ZKStateBox>(any, engine::Ref<ZKAnimator>(a)));
        },
        nullptr);
    B::Property<ZKAnimator>(animator, "CurrentState", [](ZKAnimator* a) { return a->CurrentState(); }, nullptr);
    B::MethodFn<ZKAnimator>(animator, "AddOnStateEndEvent", [](ZKAnimator* a, ScriptRef fn) {
        // The entry is stored first because its address becomes the key that RemoveOnStateEndEvent
        // later needs.
        auto& entry = Handlers().emplace_back(StateEndHandler{engine::Ref<ZKAnimator>(a), fn});
        // fn is captured by value, so the callback does not depend on the list entry for the
        // function it calls.
        a->OnStateEndEvent.Add(&entry, [fn](const std::string& stateName) {
            engine::script::CallScriptFunction(fn, {engine::script::ToScript(stateName)});
        });
    });
    B::MethodFn<ZKAnimator>(animator, "RemoveOnStateEndEvent", [](ZKAnimator* a, ScriptRef fn) {
        auto& handlers = Handlers();
        for (auto it = handlers.begin(); it != handlers.end(); ++it) {
            // Animator and function must both match. Only the first match is removed, so a
            // function added twice has to be removed twice; an unknown pair changes nothing.
            if (it->animator.get() != a || !(it->function == fn)) continue;
            // Unsubscribing comes before erase, since erase destroys the entry whose address is
            // the key.
            a->OnStateEndEvent.Remove(&*it);
            handlers.erase(it);
            return;
        }
    });

    auto& state = B::ObjectClass<ZKStateBox>("IZKFSMState");
    B::MethodFn<ZKStateBox>(state, "AddEndState", [](ZKStateBox* s, std::string target, float fade) {
        // On an AnyState box whose animator has been destroyed, get gives null and the call does
        // nothing.
        if (IZKFSMState* st = s->get()) st->AddEndState(target, fade);
    });
    B::MethodFn<ZKStateBox>(state, "AddTrigger", [](ZKStateBox* s, std::string target, std::string trigger, float fade) {
        if (IZKFSMState* st = s->get()) st->AddTrigger(target, trigger, fade);
    });

    auto& clip = B::ObjectClass<ZKClipBox>("IZKAnimationClip");
    // A box without a clip reports a duration of 0.
    B::MethodFn<ZKClipBox>(clip, "Duration", [](ZKClipBox* c) { return c->clip ? c->clip->Duration() : 0.f; });

    auto& loader = B::StaticClass("ZKAnimationClipLoader");
    B::Function(loader, "LoadZKBodyCompressClip", [](engine::script::ScriptBytes bytes) -> ClipPtr {
        return ZK::Animation::ZKAnimationClipLoader::LoadZKBodyCompressClip(&bytes);
    });

    BindActionManager();
    RegisterFaceScriptBindings();
    BindFaceRecorder();
}

namespace {

// `ActionManager.Instance` and its operations. The overloaded ones are told
// apart here, as the module calls them: `DOFade` by the kind of its target,
// `DOLocalRotate` by a flag in fourth place (or five arguments), `DOKill` by
// a second argument.
void BindActionManager() {
    using B = engine::script::ScriptBindings;
    using engine::script::FromScript;
    using engine::script::ScriptValue;
    using Args = std::span<const ScriptValue>;
    using Completion = ActionManager::Completion;
    // The index counts from 0, while the number given to FromScript counts from 1 and names the
    // position in error messages: arg(args, 1) goes with 2.
    auto arg = [](Args args, std::size_t i) -> const ScriptValue& { return engine::script::detail::ArgAt(args, i); };

    auto& actions = B::ObjectClass<ActionManager>("ActionManager", "MonoBehaviour");
    B::StaticProperty(actions, "Instance", [] { return ActionManager::Instance(); }, nullptr);
    B::Method(actions, "DOLocalMove", &ActionManager::DOLocalMove);
    B::Method(actions, "DOLocalMoveY", &ActionManager::DOLocalMoveY);
    B::Method(actions, "DOAnchorPos", &ActionManager::DOAnchorPos);
    B::Method(actions, "DOFillAmount", &ActionManager::DOFillAmount);

    // Set directly in the method table, because one script name has to serve two C++ overloads and
    // the choice depends on the values passed.
    actions.methods["DOLocalRotate"] = [arg](engine::Object* self, Args args) -> ScriptValue {
        auto* manager = static_cast<ActionManager*>(self);
        auto* transform = FromScript<engine::Transform*>(arg(args, 0), 1);
        const auto euler = FromScript<engine::Vector3>(arg(args, 1), 2);
        const auto duration = FromScript<float>(arg(args, 2), 3);
        // With (transform, euler, 0.5, true) the bool picks the flag version, and with (transform,
        // euler, 0.5, callback) the fourth value is the completion. Five arguments pick the flag
        // version whatever the fourth one is.
        if (args.size() >= 5 || std::holds_alternative<bool>(arg(args, 3)))
            manager->DOLocalRotate(transform, euler, duration, FromScript<bool>(arg(args, 3), 4),
                                   FromScript<Completion>(arg(args, 4), 5));
        else
            manager->DOLocalRotate(transform, euler, duration, FromScript<Completion>(arg(args, 3), 4));
        return std::monostate{};
    };

    // Alpha and duration are converted before the target is examined, so a bad number is reported
    // before a bad target.
    actions.methods["DOFade"] = [arg](engine::Object* self, Args args) -> ScriptValue {
        auto* manager = static_cast<ActionManager*>(self);
        const auto alpha = FromScript<float>(arg(args, 1), 2);
        const auto duration = FromScript<float>(arg(args, 2), 3);
        const ScriptValue& target = arg(args, 0);
        engine::Object* object = nullptr;  // stays null for nil and for a destroyed target
        if (auto* n = std::get_if<engine::script::NativeObject>(&target))
            object = n->object.get();
        else if (!std::holds_alternative<std::monostate>(target))
            engine::script::ThrowBadArgument(1, "Image or CanvasGroup", target);
        // dynamic_cast on a null object gives null, so a nil target falls through to the Image
        // branch.
        if (auto* group = dynamic_cast<engine::CanvasGroup*>(object)) {
            manager->DOFade(group, alpha, duration);
        } else {
            auto* image = dynamic_cast<engine::Image*>(object);
            // Only an existing object of the wrong type is an error; a null object passes this
            // test and goes on as a null image.
            if (object && !image) engine::script::ThrowBadArgument(1, "Image or CanvasGroup", target);
            manager->DOFade(image, alpha, duration);  // null: logged, nothing starts
        }
        return std::monostate{};
    };

    actions.methods["DOKill"] = [arg](engine::Object* self, Args args) -> ScriptValue {
        auto* manager = static_cast<ActionManager*>(self);
        // An explicit nil as second argument counts as absent. The two forms also differ in their
        // first argument: with a flag it is converted as a Component, without one as a Transform.
        if (args.size() >= 2 && !std::holds_alternative<std::monostate>(arg(args, 1)))
            manager->DOKill(FromScript<engine::Component*>(arg(args, 0), 1), FromScript<bool>(arg(args, 1), 2));
        else
            manager->DOKill(FromScript<engine::Transform*>(arg(args, 0), 1));
        return std::monostate{};
    };
}

}  // namespace

}  // namespace animation
