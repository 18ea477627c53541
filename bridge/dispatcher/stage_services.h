#pragma once
// The dispatcher as the stage assembles it: the command queue's text and
// byte forms go to NativeDispatcher, and the services whose subsystems are
// built (the makeup API, sculpting and bone-value files) are bound. Groups
// left unbound log "not part of this build" per command. Also joins the
// makeup API and the bone-value files to the role registry: their role
// lookups read the registry's tables, and the registry's creation, reset and
// deletion hooks (RoleSeams) call them. Main thread, at start, before the
// first queued command runs.

namespace stage {

void BindDispatcherServices();

}  // namespace stage
