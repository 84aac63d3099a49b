#pragma once
// Scripted input: a text file of timed commands (the grammar is in engine/platform/SCRIPT.md).
// A script is parsed whole before a run, so a bad line stops the run before it starts.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Math.hpp"

namespace crumb {

// A bad script line; what() is "FILE:LINE: what is wrong".
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ScriptOp {
    WaitSeconds,
    WaitFrames,
    Joystick,
    JoystickOff,
    TouchBegin,
    TouchMove,
    TouchEnd,
    Press,
    Pause,
    Resume,
    Dump,
    Quit
};

struct ScriptCommand {
    ScriptOp Op = ScriptOp::Quit;
    int Line = 0;
    std::string Text;  // the line as written, without its comment
    double Seconds = 0;
    uint64_t Frames = 0;
    Vector2 Value;  // joystick deflection, or touch position in pixels
    int TouchId = 0;
    std::string Path;  // object path of a pressed button, or the file of a dump
};

struct Script {
    std::string File;
    std::vector<ScriptCommand> Commands;
};

// `file` names the script in messages.
Script ParseScript(std::string_view text, std::string file);
// Reads and parses; an unreadable file is a ScriptError too.
Script LoadScript(const std::filesystem::path& file);

}  // namespace crumb
