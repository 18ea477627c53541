#pragma once
// The script module's view of the stage: the binding-table entries of the
// core and content types the module reaches (docs/scripting.md lists them).
// Idempotent; the script host calls it before it makes each domain, and
// later layers add their own entries beside these.

namespace stage {

void RegisterScriptHostBindings();

}  // namespace stage
