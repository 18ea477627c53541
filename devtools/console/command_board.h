#pragma once
// CommandBoard: the console's immediate-mode board (a GUI window, dragged by
// its title strip, its list scrolled by the wheel): one named button per
// public operation of the TestInterface on the same object, with a field
// for the operation's argument, and a free line that sends any method and
// parameter text through CallUnity.
//
// Control names (GUI::SetNextControlName, scripted "gui:NAME"): the
// operation's own name for its button, NAME + ".arg" for its field;
// "CallUnity.method", "CallUnity.parameters" and "CallUnity" for the free
// line; "Board.fold" folds the board to its title strip.
// Main thread only (OnGUI).

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/mono_behaviour.h"

namespace stage {

class TestInterface;

// One public operation of the console as the board offers it.
struct BoardOperation {
    enum class Arg { None, Text, Number, Flag };
    std::string name;
    Arg arg = Arg::None;
    std::string defaultArgument;  // the field's first text
    // Runs the operation with the field's text (already checked for Number
    // and Flag: a number in the default decimal form, "true" or "false").
    std::function<void(TestInterface& console, const std::string& argument)> run;
};

// Every operation on the board, in its order (board_operations.cpp).
const std::vector<BoardOperation>& BoardOperations();

class CommandBoard final : public engine::MonoBehaviour {
    ENGINE_COMPONENT(CommandBoard)
public:
    CommandBoard() = default;
    CommandBoard(const CommandBoard& o) : engine::MonoBehaviour(o), windowRect(o.windowRect), fontSize(o.fontSize) {}

    static constexpr int kWindowId = 3101;

    // Where the board is on the screen (GUI coordinates: pixels, y down).
    engine::Rect windowRect{540, 10, 530, 190};
    int fontSize = 22;
    bool folded = false;
    engine::Vector2 scroll;
    std::string method;
    std::string parameters;
    std::map<std::string, std::string> arguments;  // per operation

    // Runs one operation by name with an argument text; false (logged) for
    // an unknown name, a missing console or an argument of the wrong kind.
    bool Run(const std::string& name, const std::string& argument);
    // The free line: `CallUnity(method, parameters)` on the console.
    bool CallUnity(const std::string& method, const std::string& parameters);

    void OnGUI() override;

private:
    TestInterface* Console() const;
    void Content();
    float unfoldedHeight_ = 190;
};

}  // namespace stage
