/*
 * Keeps one process-wide picker handler in a function-local static and forwards picks to it,
 * answering nullopt while it is empty.
 */
#include "engine/core/folder_browser.h"

namespace engine {

namespace {

FolderBrowser::Handler& Slot() {
    static FolderBrowser::Handler handler;
    return handler;
}

}  // namespace

std::optional<std::string> FolderBrowser::Browse(const std::string& title) {
    if (!Slot()) return std::nullopt;
    return Slot()(title);
}

void FolderBrowser::SetHandler(Handler handler) { Slot() = std::move(handler); }

}  // namespace engine
