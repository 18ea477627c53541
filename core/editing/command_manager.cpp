/*
 * Passes shared commands between an undo and a redo stack, calling Undo in one direction and
 * Execute in the other, so a command must bear being run repeatedly.
 */
#include "core/editing/command_manager.h"

namespace stage {

void CommandManager::ExecuteCommand(std::shared_ptr<ICommand> command) {
    if (!command) return;
    // Runs before either stack changes: if it throws, the history stays as it was.
    command->Execute();
    _undoStack.push(std::move(command));
    _redoStack = {};
}

void CommandManager::Undo() {
    if (_undoStack.empty()) return;
    // The pointer is copied before the pop, which keeps the command alive while it runs.
    auto command = _undoStack.top();
    _undoStack.pop();
    command->Undo();
    _redoStack.push(std::move(command));
}

void CommandManager::Redo() {
    if (_redoStack.empty()) return;
    auto command = _redoStack.top();
    _redoStack.pop();
    command->Execute();
    _undoStack.push(std::move(command));
}

ObjectTransformCommand::ObjectTransformCommand(engine::Transform* transform, engine::Vector3 oldPosition,
                                               engine::Vector3 newPosition, engine::Quaternion oldRotation,
                                               engine::Quaternion newRotation)
    : _transform(transform),
      _oldPosition(oldPosition),
      _newPosition(newPosition),
      _oldRotation(oldRotation),
      _newRotation(newRotation) {}

// Writes absolute values, not differences, so executing it on an object already at the new pose
// changes nothing.
void ObjectTransformCommand::Execute() {
    if (engine::Transform* t = _transform.get()) {
        t->setPosition(_newPosition);
        t->setRotation(_newRotation);
    }
}

void ObjectTransformCommand::Undo() {
    if (engine::Transform* t = _transform.get()) {
        t->setPosition(_oldPosition);
        t->setRotation(_oldRotation);
    }
}

}  // namespace stage
