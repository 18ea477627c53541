/*
 * Draws the table of operations as a window and carries out what is pressed. A press in the list
 * goes to `Run`, which finds the operation by name, finds the console on the same object, checks
 * the argument and only then calls the row's lambda. The free line goes to `CallUnity`, which
 * needs a method name but no table entry. Typed texts, scroll position and fold state live in
 * members, because the window is rebuilt on each GUI pass.
 */
#include "devtools/console/command_board.h"

#include <algorithm>

#include "core/number_text.h"
#include "devtools/console/gui_window_skin.h"
#include "devtools/console/test_interface.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/gui/gui.h"

namespace stage {

namespace {

// Flags are case-sensitive: "true" fits, "True" does not. Text and None accept whatever they get.
bool ArgumentFits(BoardOperation::Arg kind, const std::string& a) {
    switch (kind) {
        case BoardOperation::Arg::Number: return ParseDouble(a).has_value();
        case BoardOperation::Arg::Flag: return a == "true" || a == "false";
        default: return true;
    }
}

}  // namespace

// Looked up anew on each use, so a console added or removed later is noticed; callers must handle
// null.
TestInterface* CommandBoard::Console() const { return gameObject()->GetComponent<TestInterface>(); }

// True means the operation was called, not that it worked: the operations report their own
// failures in the log.
bool CommandBoard::Run(const std::string& name, const std::string& argument) {
    const auto& ops = BoardOperations();
    const auto it = std::find_if(ops.begin(), ops.end(), [&](const BoardOperation& o) { return o.name == name; });
    if (it == ops.end()) {
        engine::Debug::LogError("CommandBoard: no operation " + name);
        return false;
    }
    TestInterface* console = Console();
    if (!console) {
        engine::Debug::LogError("CommandBoard: no TestInterface beside the board");
        return false;
    }
    if (!ArgumentFits(it->arg, argument)) {
        engine::Debug::LogError("CommandBoard: " + name + " needs " +
                                (it->arg == BoardOperation::Arg::Number ? "a number" : "true or false") + ", not \"" +
                                argument + "\"");
        return false;
    }
    it->run(*console, argument);
    return true;
}

// The name is not compared with any list, and empty `params` are allowed; true only says the text
// was handed on.
bool CommandBoard::CallUnity(const std::string& methodName, const std::string& params) {
    TestInterface* console = Console();
    if (!console) {
        engine::Debug::LogError("CommandBoard: no TestInterface beside the board");
        return false;
    }
    if (methodName.empty()) {
        engine::Debug::LogError("CommandBoard: CallUnity needs a method name");
        return false;
    }
    console->CallUnity(methodName, params);
    return true;
}

void CommandBoard::OnGUI() {
    // Must stay alive across the `Window` call; its destructor puts the old font sizes back when
    // the pass ends.
    GuiSkinScope skin(fontSize);
    windowRect = engine::GUI::Window(kWindowId, windowRect, [this](int) { Content(); }, "TestInterface");
}

void CommandBoard::Content() {
    using engine::GUI;
    using engine::GUILayout;
    // The title strip (the window's strip and one line under it) drags the
    // board; its corner folds it.
    const float title = GuiTitleHeight(fontSize);
    // Takes up the line under the strip in the layout, so the free line does not start beneath the
    // fold button.
    GUILayout::Label(" ");
    // The drag area ends before the fold button to leave it its own clicks: at width 530 it covers
    // 0 to 470, the button 474 to 526.
    engine::GUI::DragWindow({0, 0, windowRect.width - 60, title});
    GUI::SetNextControlName("Board.fold");
    if (GUI::Button({windowRect.width - 56, 0, 52, title}, folded ? "+" : "-")) {
        folded = !folded;
        if (folded) {
            // Saved before the height is overwritten, or unfolding could not restore it. At font
            // size 22 the title is 55.5 high and the folded board 59.5.
            unfoldedHeight_ = windowRect.height;
            windowRect.height = title + 4;
        } else {
            windowRect.height = unfoldedHeight_;
        }
    }
    if (folded) return;

    // The free line: any method and its parameter text.
    GUILayout::BeginHorizontal();
    GUI::SetNextControlName("CallUnity.method");
    method = GUILayout::TextField(method, GUILayout::ExpandWidth(false));
    GUI::SetNextControlName("CallUnity.parameters");
    parameters = GUILayout::TextField(parameters, GUILayout::ExpandWidth(false));
    GUI::SetNextControlName("CallUnity");
    if (GUILayout::Button({"CallUnity", ""}, GUILayout::ExpandWidth(true))) CallUnity(method, parameters);
    GUILayout::EndHorizontal();

    scroll = GUILayout::BeginScrollView(scroll);
    for (const BoardOperation& op : BoardOperations()) {
        GUILayout::BeginHorizontal();
        GUI::SetNextControlName(op.name);
        // A button without a field fills the row; otherwise the field takes the spare width.
        const bool pressed = GUILayout::Button({op.name, ""}, GUILayout::ExpandWidth(op.arg == BoardOperation::Arg::None));
        std::string argument;
        if (op.arg != BoardOperation::Arg::None) {
            // Inserts the default only when the operation has no entry yet, so typed text, even an
            // emptied field, survives later passes.
            auto [it, fresh] = arguments.try_emplace(op.name, op.defaultArgument);
            GUI::SetNextControlName(op.name + ".arg");
            it->second = GUILayout::TextField(it->second, GUILayout::ExpandWidth(true));
            argument = it->second;
        }
        GUILayout::EndHorizontal();
        // Runs after the row's group is closed, with the field text of this same pass.
        if (pressed) Run(op.name, argument);
    }
    GUILayout::EndScrollView();
}

}  // namespace stage
