#pragma once
// The command script of stage-player: one verb a line, read whole before
// anything runs so a bad line is reported before the stage starts.
//
//   host METHOD [PARAMS]               the host's text call
//   host-bytes METHOD PARAMS @FILE     the host's byte call; its result is printed
//   host-get METHOD PARAMS             the host's value call; its value is printed
//                                      ("value"; "base64" when it is not UTF-8)
//   native METHOD [PARAMS]             a dispatcher queue entry, text form
//   native-bytes METHOD PARAMS @FILE   a dispatcher queue entry, byte form
//   native-get METHOD PARAMS           the built-in dispatcher's value form (the
//                                      host's own value call answers nothing);
//                                      its value is printed as host-get's
//   host-file PATH @FILE               the host writes FILE into persistent
//                                      storage at PATH (a safe relative path),
//                                      as the app does with clip files
//   frames N                           run N frames
//   seconds S                          run frames for S seconds of stage time
//   wait NAME [TIMEOUT_S]              run frames until the host receives an
//                                      answer named NAME (default 30 s)
//   orientation NAME                   turn the screen: portrait,
//                                      portrait-upside-down, landscape-left or
//                                      landscape-right (the cameras follow)
//   drag | touch | pinch | motion ...  scripted input (engine/ui/ui_driver.h)
//
// PARAMS is the rest of the line after one space, kept byte for byte, so
// '#', runs of spaces and Chinese text reach the stage as written. Blank lines
// and lines whose first character is '#' are skipped.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stage_player {

enum class Verb { Host, HostBytes, HostGet, Native, NativeBytes, NativeGet, HostFile, Frames, Seconds, Wait, Orientation, Input };

std::string_view VerbName(Verb verb) noexcept;

struct ScriptLine {
    int lineNumber = 0;  // 1-based, as in the file
    Verb verb = Verb::Frames;
    std::string method;  // host*, native*: the method; wait: the answer name; host-file: the path;
                         // orientation: its name; input: the input verb
    std::string params;  // host*, native*; input: the words after the verb
    std::string file;    // *-bytes: the data file, as written after '@'
    int frames = 0;      // frames
    double seconds = 0;  // seconds; wait: the time-out
};

struct ParseError {
    int lineNumber = 0;
    std::string message;
};

struct Script {
    std::vector<ScriptLine> lines;
    std::vector<ParseError> errors;
};

inline constexpr double kDefaultWaitSeconds = 30.0;

Script ParseScript(std::string_view text);

}  // namespace stage_player
