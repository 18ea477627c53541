#pragma once
// Undo and redo of edits: a command stack over `ICommand`, and the one
// command this kit has, which sets a scene object's world pose. The stacks
// grow without limit; a new command discards every redo step. Main thread.

#include <memory>
#include <stack>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"

namespace stage {

class ICommand {
public:
    virtual ~ICommand() = default;
    virtual void Execute() = 0;
    virtual void Undo() = 0;
};

class CommandManager {
public:
    // Runs `command`, pushes it on the undo stack and empties the redo stack.
    void ExecuteCommand(std::shared_ptr<ICommand> command);
    // The last command undone and moved to the redo stack; nothing when empty.
    void Undo();
    // The last undone command run again and moved back; nothing when empty.
    void Redo();

    std::size_t undoCount() const noexcept { return _undoStack.size(); }
    std::size_t redoCount() const noexcept { return _redoStack.size(); }

private:
    std::stack<std::shared_ptr<ICommand>> _undoStack;
    std::stack<std::shared_ptr<ICommand>> _redoStack;
};

// Sets world position, then world rotation. A transform destroyed meanwhile
// makes the command do nothing; it still moves between the stacks.
class ObjectTransformCommand final : public ICommand {
public:
    ObjectTransformCommand(engine::Transform* transform, engine::Vector3 oldPosition, engine::Vector3 newPosition,
                           engine::Quaternion oldRotation, engine::Quaternion newRotation);
    void Execute() override;
    void Undo() override;

private:
    engine::Ref<engine::Transform> _transform;
    engine::Vector3 _oldPosition, _newPosition;
    engine::Quaternion _oldRotation, _newRotation;
};

}  // namespace stage
