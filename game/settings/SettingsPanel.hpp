#pragma once
// The settings panel of the HUD: the gear button opens it, and one thumb sets where the joystick
// sits and how big it is, the sound, and reduced motion. While it is open the player stands still,
// as in an oven's menu, and its shade takes every touch around it, so nothing steers; a touch on
// the shade closes it. Every change is applied at once and written to the settings file; the file
// is read when the scene starts.
//
// Its buttons are found by name under the panel: "Joystick/<Centre|Left|Right|Thumb>",
// "Size/<Small|Medium|Large>" (the chosen one tinted `chosenColor`, the others `otherColor`),
// and the labels "Sound/Label" and "Motion/Label", which say what is on.

#include <string>

#include "engine/math/Math.hpp"
#include "engine/scene/Component.hpp"
#include "engine/scene/Object.hpp"
#include "engine/storage/SettingsFile.hpp"
#include "game/settings/PlayerSettings.hpp"

namespace crumb {
class GameObject;
class JsonWriter;
class Transform;
}  // namespace crumb

class SettingsPanel : public crumb::Component {
public:
    // It reads the reduced-motion choice before the HUD folds its panels away at start.
    static constexpr int ExecutionOrder = -950;
    static constexpr float PopTime = 0.25f;

    template <class V>
    void Reflect(V& v) {
        v("panel", panel);
        v("shade", shade);
        v("joystick", joystick);
        v("chosenColor", chosenColor);
        v("otherColor", otherColor);
    }
    std::string CheckSetUp() const;

    void Open();
    void Close();
    // The gear's press: opens a closed panel and closes an open one.
    void Toggle();
    bool IsOpen() const { return open; }

    void SetPlacement(crumb::JoystickPlacement placement);
    void SetJoystickSize(JoystickSize size);
    void ToggleSound();
    void ToggleReducedMotion();
    const PlayerSettings& Settings() const { return settings; }

    void OnCreate() override;
    void OnStart() override;
    void OnDestroy() override;

private:
    void Apply();
    void Keep();
    void ShowChoices();
    void Tint(const std::string& path, bool chosen);
    void Label(const std::string& path, const std::string& text);
    void ReportSettings(crumb::JsonWriter& out);

    crumb::Ref<crumb::Transform> panel;
    crumb::Ref<crumb::GameObject> shade;
    // The scene's joystick when not set.
    crumb::Ref<crumb::Joystick> joystick;
    crumb::Color chosenColor{0.95f, 0.76f, 0.19f, 1};
    crumb::Color otherColor{1, 0.96f, 0.86f, 0.9f};
    crumb::SettingsFile file{PlayerSettings::FileName};
    PlayerSettings settings;
    bool open = false;
};
