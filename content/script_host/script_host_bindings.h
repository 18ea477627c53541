#pragma once
// The script module's view of the stage: the binding-table entries of the
// core and content types the module reaches (docs/scripting.md lists them).
// Idempotent; the script host calls it before it makes each domain, and
// later layers add their own entries beside these.

namespace stage {

void RegisterScriptHostBindings();

// Fills the UI manager's interpreter slots (core/ui/ui_seams.h): module
// windows made by the current domain and called by name in their own.
void InstallModuleWindowSeams();

}  // namespace stage
