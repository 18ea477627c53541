#pragma once
// NativeDispatcher: the stage's built-in table of host commands, in the three
// forms of the host interface.
//
// For each command name the table fixes how the parameter text is split
// into fields (CommandFields), how each field is read, and which operation
// (DispatcherServices) is called with what. The text and byte forms register
// a callback key for the name with one pending report before anything else
// (also for names the table does not know), and hand it to the operation as
// its last argument; the operation answers through it. A field that a row
// needs but cannot read ends the command with an error in the log: the key
// stays pending and nothing the row would have called runs.
//
// The text and byte forms run from the instantiation queue's per-frame step
// (InitNativeInteraction, one command a frame); the value form is a plain
// call. Main thread only. The services are set once at start.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/dispatcher/dispatcher_services.h"

namespace stage {

class NativeDispatcher {
public:
    NativeDispatcher() = delete;

    // The operations the rows call; set before the first command.
    static DispatcherServices& services() noexcept;
    static void SetServices(DispatcherServices s);

    // Text form.
    static void CallUnity(const std::string& methodName, const std::string& parameters);
    // Byte form: returns the row's result (false for no name or a name the
    // byte table does not know). Missing data reads as no bytes.
    static bool CallUnity(const std::string& methodName, const std::string& paramaters,
                          const std::optional<std::vector<std::uint8_t>>& data);
    // Value form: no callback key; answers bytes or nothing.
    static std::optional<std::vector<std::uint8_t>> CallUnityGetValue(const std::string& methodName,
                                                                      const std::string& paramaters);

    // Connects the text and byte forms to the command queue of
    // InitNativeInteraction.
    static void ConnectToCommandQueue();

    // The names of the text and byte tables (for coverage checks).
    static std::vector<std::string> TextCommandNames();
    static std::vector<std::string> ByteCommandNames();
};

}  // namespace stage
