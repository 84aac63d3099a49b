#pragma once
// The player's choices of how the game handles, kept in `settings.json` in the data folder
// ({"joystick": "left", "joystickSize": "large", "reducedMotion": true}). They are not game
// progress: no save record holds them, and a new game keeps them. The sound's on and off is
// kept apart, in `audio.json`, which the window's M key shares (engine/audio/AudioSettings.hpp).

#include <string_view>

#include "engine/ui/Joystick.hpp"

namespace crumb {
class SettingsFile;
}

enum class JoystickSize { Small, Medium, Large };

struct PlayerSettings {
    static constexpr const char* FileName = "settings.json";

    crumb::JoystickPlacement Placement = crumb::JoystickPlacement::Centre;
    JoystickSize Size = JoystickSize::Medium;
    bool ReducedMotion = false;

    // The stick's scale from the size the scene gives it.
    static float ScaleOf(JoystickSize size);
    // The names the file and the state report use.
    static std::string_view NameOf(crumb::JoystickPlacement placement);
    static std::string_view NameOf(JoystickSize size);

    // Loads `file` and takes what it holds; a missing or unusable choice keeps its default, and
    // each problem of the file is one warning.
    static PlayerSettings Read(crumb::SettingsFile& file);
    // Puts every choice into `file` and writes it; a warning when it cannot be written (the
    // choice stands for this run either way).
    void Write(crumb::SettingsFile& file) const;
};
