#include "game/settings/SettingsPanel.hpp"

#include <array>

#include "engine/audio/Audio.hpp"
#include "engine/audio/AudioSettings.hpp"
#include "engine/scene/GameObject.hpp"
#include "engine/scene/JsonWriter.hpp"
#include "engine/scene/Log.hpp"
#include "engine/scene/StateReport.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/TextLabel.hpp"
#include "game/items/UIController.hpp"
#include "game/player/PlayerController.hpp"
#include "game/settings/Motion.hpp"

// Reduced motion is known before the HUD folds its panels away at start.
static_assert(SettingsPanel::ExecutionOrder < UIController::ExecutionOrder);

namespace {

// Button names under the panel, in enum order.
constexpr std::array<const char*, 4> k_PlacementButtons = {"Joystick/Centre", "Joystick/Left",
                                                           "Joystick/Right", "Joystick/Thumb"};
constexpr std::array<const char*, 3> k_SizeButtons = {"Size/Small", "Size/Medium", "Size/Large"};
const char* const k_SoundLabel = "Sound/Label";
const char* const k_MotionLabel = "Motion/Label";

}  // namespace

std::string SettingsPanel::CheckSetUp() const {
    if (!panel) return "has no \"panel\" (the object holding its buttons)";
    if (!shade) return "has no \"shade\" (the screen behind the panel that takes its touches)";
    for (const char* path : {k_SoundLabel, k_MotionLabel}) {
        if (!panel->Find(path)) return std::string("has no \"") + path + "\" under its panel";
    }
    return "";
}

void SettingsPanel::OnCreate() {
    settings = PlayerSettings::Read(file);
    GetScene().Service<Motion>().SetReduced(settings.ReducedMotion);
    crumb::RestoreKeptMute(GetScene().Service<crumb::Audio>());
    GetScene().Service<crumb::StateReport>().Register(
        "settings", crumb::StateReport::Section::Bind(this, &SettingsPanel::ReportSettings));
    if (shade) shade->SetActive(false);
    if (panel) panel->GetGameObject().SetActive(false);
}

// Every joystick has taken its scene layout by now, in its own creation step.
void SettingsPanel::OnStart() {
    if (!joystick) joystick = GetScene().FindObjectOfType<crumb::Joystick>();
    Apply();
}

void SettingsPanel::OnDestroy() {
    if (open) Close();
}

void SettingsPanel::Open() {
    if (open || !panel) return;
    open = true;
    // Held rather than stopped, so that the player walks again should the panel go away.
    if (PlayerController* player = PlayerController::Instance()) player->Hold(*this);
    if (shade) shade->SetActive(true);
    panel->GetGameObject().SetActive(true);
    panel->SetLocalScale(crumb::Vector3::Zero());
    Motion::Pop(*panel, crumb::Vector3::One(), PopTime, crumb::Ease::OutBack);
    ShowChoices();
    crumb::Narrate("the settings are open");
}

void SettingsPanel::Close() {
    if (!open) return;
    open = false;
    if (PlayerController* player = PlayerController::Instance()) player->Release(*this);
    if (shade) shade->SetActive(false);
    if (panel) {
        crumb::Tween::KillTweens(*panel);
        panel->GetGameObject().SetActive(false);
    }
    crumb::Narrate("the settings are closed");
}

void SettingsPanel::Toggle() {
    if (open)
        Close();
    else
        Open();
}

void SettingsPanel::SetPlacement(crumb::JoystickPlacement placement) {
    settings.Placement = placement;
    Keep();
}

void SettingsPanel::SetJoystickSize(JoystickSize size) {
    settings.Size = size;
    Keep();
}

void SettingsPanel::ToggleSound() {
    crumb::ToggleMute(GetScene().Service<crumb::Audio>());
    ShowChoices();
}

void SettingsPanel::ToggleReducedMotion() {
    settings.ReducedMotion = !settings.ReducedMotion;
    Keep();
}

void SettingsPanel::Apply() {
    GetScene().Service<Motion>().SetReduced(settings.ReducedMotion);
    if (crumb::Joystick* stick = joystick.Get()) {
        stick->SetSize(PlayerSettings::ScaleOf(settings.Size));
        stick->Place(settings.Placement);
    }
    ShowChoices();
}

void SettingsPanel::Keep() {
    Apply();
    settings.Write(file);
}

void SettingsPanel::ShowChoices() {
    for (size_t i = 0; i < k_PlacementButtons.size(); ++i)
        Tint(k_PlacementButtons[i], static_cast<size_t>(settings.Placement) == i);
    for (size_t i = 0; i < k_SizeButtons.size(); ++i)
        Tint(k_SizeButtons[i], static_cast<size_t>(settings.Size) == i);
    const bool muted = GetScene().Service<crumb::Audio>().Muted();
    Label(k_SoundLabel, muted ? "Sound: off" : "Sound: on");
    Label(k_MotionLabel, settings.ReducedMotion ? "Motion: reduced" : "Motion: full");
}

void SettingsPanel::Tint(const std::string& path, bool chosen) {
    crumb::Transform* button = panel ? panel->Find(path) : nullptr;
    if (auto* image = button ? button->GetGameObject().GetComponent<crumb::Image>() : nullptr)
        image->SetColor(chosen ? chosenColor : otherColor);
}

void SettingsPanel::Label(const std::string& path, const std::string& text) {
    crumb::Transform* holder = panel ? panel->Find(path) : nullptr;
    if (auto* label = holder ? holder->GetGameObject().GetComponent<crumb::TextLabel>() : nullptr)
        label->SetText(text);
}

void SettingsPanel::ReportSettings(crumb::JsonWriter& out) {
    out.BeginObject();
    out.Key("open").Bool(open);
    out.Key("joystick").String(PlayerSettings::NameOf(settings.Placement));
    out.Key("joystickSize").String(PlayerSettings::NameOf(settings.Size));
    out.Key("muted").Bool(GetScene().Service<crumb::Audio>().Muted());
    out.Key("reducedMotion").Bool(settings.ReducedMotion);
    out.EndObject();
}
