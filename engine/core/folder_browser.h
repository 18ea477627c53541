#pragma once
// The platform's folder picker. A desktop shell would show its folder
// browser; this machine has none, so a pick answers "cancelled" unless a
// handler is installed (tests install one to give an answer). Main thread.

#include <functional>
#include <optional>
#include <string>

namespace engine {

class FolderBrowser {
public:
    // The chosen folder's path, or nothing when the user cancelled.
    using Handler = std::function<std::optional<std::string>(const std::string& title)>;

    static std::optional<std::string> Browse(const std::string& title);
    // An empty handler puts the default ("cancelled") back.
    static void SetHandler(Handler handler);
};

}  // namespace engine
