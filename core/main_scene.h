#pragma once
// The app's scenes, as the engine's build list:
//   0 "Launch"   the bootstrap scene: one object "MainLaunch" carrying
//                MainLaunch, which reads Launch.xml and loads "Main_HF" when
//                HotFixMode is 1, else "Main" (asynchronously, so the main
//                scene is up at the end of the second frame);
//   1 "Main"     the main scene;
//   2 "Main_HF"  the main scene of the hot-update start: the same objects.
//
// The main scene is a list of object builders, run in the order they were
// added each time the scene loads. A builder makes one root object (with its
// children and components) in the scene being built; `name` is that object's
// name, checked after the builder ran (a builder that made nothing of that
// name is logged). A builder may leave an object kept across loads alone
// when it finds it already there. Every layer's set-up adds its objects
// through `Add` before `Load`; `stage::StartStage` (host/app) holds the list
// in its order. Main thread.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace stage {

class MainScene {
public:
    static constexpr std::string_view kLaunchScene = "Launch";
    static constexpr std::string_view kMainScene = "Main";
    static constexpr std::string_view kHotFixScene = "Main_HF";

    using Builder = std::function<void()>;

    // Appends the builder of the root object `name`.
    static void Add(std::string name, Builder build);
    // The root objects' names, in build order.
    static std::vector<std::string> ObjectNames();
    // Makes the main scene's objects in the active scene (what the "Main"
    // and "Main_HF" scenes run when they load).
    static void Build();

    // Replaces the engine's build list with the three scenes above and
    // loads "Launch" (at once outside a frame, between frames inside one).
    // Scenes of later layers join the build list after this call.
    static void Load();

    // Empties the builder list: every start of the stage begins here.
    static void Reset();

private:
    struct Entry {
        std::string name;
        Builder build;
    };
    static inline std::vector<Entry> entries_;
};

}  // namespace stage
