#pragma once
// The app's scenes, as the engine's build list:
//   the development scenes, in the order they were added (devtools'
//                table; none in a build without them);
//   "Launch"     the bootstrap scene: one object "MainLaunch" carrying
//                MainLaunch, which reads Launch.xml and loads "Main_HF" when
//                HotFixMode is 1, else "Main" (asynchronously, so the main
//                scene is up at the end of the second frame), or the start
//                scene when one is set;
//   "Main"       the main scene;
//   "Main_HF"    the main scene of the hot-update start: the same objects.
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
#include <map>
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
    // The same, with the builders named in `replaced` run in their place (an
    // empty builder leaves the object out). A replacement need not make a
    // root object of the name it replaces.
    static void BuildReplacing(const std::map<std::string, Builder>& replaced);

    // Appends a development scene: it joins the build list ahead of
    // "Launch" at the next Load. `build` fills the scene being loaded.
    static void AddDevelopmentScene(std::string name, Builder build);
    // The development scenes' names, in build order.
    static std::vector<std::string> DevelopmentSceneNames();
    // The whole build list Load makes, in order.
    static std::vector<std::string> BuildListNames();

    // The scene the bootstrap loads in place of "Main"/"Main_HF"; empty
    // (the default) leaves the choice to Launch.xml. Kept across Reset.
    static void SetStartScene(std::string name) { startScene_ = std::move(name); }
    static const std::string& startScene() noexcept { return startScene_; }

    // Replaces the engine's build list with the three scenes above and
    // loads "Launch" (at once outside a frame, between frames inside one).
    // Scenes of later layers join the build list after this call.
    static void Load();

    // Empties the builder list and the development scenes: every start of
    // the stage begins here.
    static void Reset();

private:
    struct Entry {
        std::string name;
        Builder build;
    };
    static inline std::vector<Entry> entries_;
    static inline std::vector<Entry> developmentScenes_;
    static inline std::string startScene_;
};

}  // namespace stage
