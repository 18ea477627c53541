/*
 * Turns script text into a list of commands and a list of errors, without running anything.
 * ParseScript cuts the text into lines and takes the first word of each; it then has
 * engine::UIDriver check the line, or finds the word in kVerbs and checks the arguments by verb. A
 * bad line adds one error and parsing goes on, so both lists can be filled at once. The string
 * views point into the caller's text, and what the Script keeps is copied out of them.
 */
#include "host/player/script.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "engine/ui/ui_driver.h"

namespace stage_player {

namespace {

struct VerbSpelling {
    std::string_view name;
    Verb verb;
};

// Verb::Input is absent because engine::UIDriver decides which words are input verbs. A new verb
// needs an entry here and a case in ParseScript's switch; without the case its arguments would go
// unchecked.
constexpr VerbSpelling kVerbs[] = {
    {"host", Verb::Host},           {"host-bytes", Verb::HostBytes},
    {"host-get", Verb::HostGet},    {"native", Verb::Native},
    {"native-bytes", Verb::NativeBytes}, {"native-get", Verb::NativeGet},
    {"frames", Verb::Frames},
    {"seconds", Verb::Seconds},     {"wait", Verb::Wait},
    {"host-file", Verb::HostFile},  {"orientation", Verb::Orientation},
};

bool IsBlank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// Splits off the first space-separated word; `rest` is what follows that one
// space, untouched.
std::string_view TakeWord(std::string_view line, std::string_view& rest) {
    // Only one space is consumed: "a  b" gives the word "a" and the rest " b", and a leading space
    // gives an empty word.
    const auto space = line.find(' ');
    if (space == std::string_view::npos) {
        rest = {};
        return line;
    }
    rest = line.substr(space + 1);
    return line.substr(0, space);
}

std::optional<int> ParseCount(std::string_view text) {
    int value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so comparing ptr with end rejects
    // "12x" and "12 ". Empty text and values too big for an int are reported in ec.
    if (ec != std::errc() || ptr != end || value < 0) return std::nullopt;
    return value;
}

std::optional<double> ParseSeconds(std::string_view text) {
    double value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars also accepts "inf" and "nan", and neither compares below zero, so isfinite has to
    // reject them. Zero is allowed.
    if (ec != std::errc() || ptr != end || !std::isfinite(value) || value < 0) return std::nullopt;
    return value;
}

}  // namespace

std::string_view VerbName(Verb verb) noexcept {
    if (verb == Verb::Input) return "input";
    for (const auto& v : kVerbs) {
        if (v.verb == verb) return v.name;
    }
    return "?";
}

Script ParseScript(std::string_view text) {
    Script script;
    int number = 0;
    while (!text.empty()) {
        ++number;
        const auto eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // A final newline leaves the text empty and ends the loop, so "a\n" counts as one line.
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        // Scripts written on Windows end their lines with "\r\n".
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // An empty line is blank too, so front() is reached only when there is a character to
        // read.
        if (IsBlank(line) || line.front() == '#') continue;

        auto fail = [&](std::string message) { script.errors.push_back({number, std::move(message)}); };

        std::string_view rest;
        const std::string_view word = TakeWord(line, rest);
        if (engine::UIDriver::IsVerb(word)) {
            std::string error;
            // Parse serves as a check here: the line is stored as text, and only the error message
            // is taken from the call.
            if (!engine::UIDriver::Parse(word, rest, &error)) {
                fail(error);
                continue;
            }
            ScriptLine input;
            input.lineNumber = number;
            input.verb = Verb::Input;
            input.method = std::string(word);
            input.params = std::string(rest);
            script.lines.push_back(std::move(input));
            continue;
        }
        const VerbSpelling* spelling = nullptr;
        for (const auto& v : kVerbs) {
            if (v.name == word) spelling = &v;
        }
        if (spelling == nullptr) {
            fail(fmt::format("unknown verb \"{}\"", word));
            continue;
        }

        ScriptLine out;
        out.lineNumber = number;
        out.verb = spelling->verb;
        // In these cases continue moves on to the next script line and skips the push_back after
        // the switch, while break leads to it.
        switch (out.verb) {
        case Verb::Host:
        case Verb::HostGet:
        case Verb::Native:
        case Verb::NativeGet: {
            std::string_view params;
            out.method = std::string(TakeWord(rest, params));
            out.params = std::string(params);
            if (out.method.empty()) {
                fail(fmt::format("{} needs a METHOD", word));
                continue;
            }
            break;
        }
        case Verb::HostBytes:
        case Verb::NativeBytes:
        case Verb::HostFile: {
            std::string_view params;
            out.method = std::string(TakeWord(rest, params));
            // The data file is the last word and starts with '@'; the
            // parameters are everything between the method and it.
            const auto at = params.rfind('@');
            const bool atWordStart = at != std::string_view::npos && (at == 0 || params[at - 1] == ' ');
            // For "host-bytes M a b @f", params is "a b @f" and at is 4. An '@' inside a word, a
            // bare '@' or a space after it fails, so a file name can hold neither a space nor an
            // '@'.
            if (out.method.empty() || !atWordStart || at + 1 >= params.size() ||
                params.substr(at).find(' ') != std::string_view::npos) {
                fail(fmt::format("{} needs METHOD PARAMS @FILE", word));
                continue;
            }
            out.file = std::string(params.substr(at + 1));
            // The space before the '@' goes too: with at 4 the first 3 characters, "a b", remain.
            // An '@' at position 0 has no such space and leaves the parameters empty.
            out.params = std::string(params.substr(0, at == 0 ? 0 : at - 1));
            if (out.verb == Verb::HostFile && !out.params.empty()) {
                fail("host-file needs PATH @FILE");
                continue;
            }
            break;
        }
        case Verb::Frames: {
            const auto count = ParseCount(rest);
            if (!count) {
                fail(fmt::format("frames needs a whole number of frames, not \"{}\"", rest));
                continue;
            }
            out.frames = *count;
            break;
        }
        case Verb::Seconds: {
            const auto seconds = ParseSeconds(rest);
            if (!seconds) {
                fail(fmt::format("seconds needs a number of seconds, not \"{}\"", rest));
                continue;
            }
            out.seconds = *seconds;
            break;
        }
        case Verb::Orientation: {
            if (rest != "portrait" && rest != "portrait-upside-down" && rest != "landscape-left" &&
                rest != "landscape-right") {
                fail(fmt::format("orientation needs portrait, portrait-upside-down, landscape-left or "
                                 "landscape-right, not \"{}\"", rest));
                continue;
            }
            out.method = std::string(rest);
            break;
        }
        case Verb::Wait: {
            std::string_view timeout;
            out.method = std::string(TakeWord(rest, timeout));
            out.seconds = kDefaultWaitSeconds;
            if (out.method.empty()) {
                fail("wait needs the NAME of an answer");
                continue;
            }
            // "wait x" keeps the default time-out, while "wait x 5" replaces it with 5.
            if (!timeout.empty()) {
                const auto seconds = ParseSeconds(timeout);
                if (!seconds) {
                    fail(fmt::format("wait needs a time-out in seconds, not \"{}\"", timeout));
                    continue;
                }
                out.seconds = *seconds;
            }
            break;
        }
        }
        script.lines.push_back(std::move(out));
    }
    return script;
}

}  // namespace stage_player
