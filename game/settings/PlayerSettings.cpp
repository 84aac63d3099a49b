#include "game/settings/PlayerSettings.hpp"

#include <array>

#include "engine/scene/Log.hpp"
#include "engine/storage/SettingsFile.hpp"

namespace {

const char* const k_PlacementKey = "joystick";
const char* const k_SizeKey = "joystickSize";
const char* const k_MotionKey = "reducedMotion";

// In enum order.
constexpr std::array<std::string_view, 4> k_Placements = {"centre", "left", "right", "thumb"};
constexpr std::array<std::string_view, 3> k_Sizes = {"small", "medium", "large"};
constexpr std::array<float, 3> k_Scales = {0.75f, 1.0f, 1.3f};

void WarnProblems(crumb::SettingsFile& file) {
    for (const std::string& problem : file.TakeProblems())
        crumb::Warn("settings: " + problem);
}

}  // namespace

float PlayerSettings::ScaleOf(JoystickSize size) {
    return k_Scales[static_cast<size_t>(size)];
}

std::string_view PlayerSettings::NameOf(crumb::JoystickPlacement placement) {
    return k_Placements[static_cast<size_t>(placement)];
}

std::string_view PlayerSettings::NameOf(JoystickSize size) {
    return k_Sizes[static_cast<size_t>(size)];
}

PlayerSettings PlayerSettings::Read(crumb::SettingsFile& file) {
    const PlayerSettings defaults;
    PlayerSettings settings;
    file.Load();
    settings.Placement = static_cast<crumb::JoystickPlacement>(
        file.Choice(k_PlacementKey, k_Placements, static_cast<size_t>(defaults.Placement)));
    settings.Size = static_cast<JoystickSize>(
        file.Choice(k_SizeKey, k_Sizes, static_cast<size_t>(defaults.Size)));
    settings.ReducedMotion = file.Bool(k_MotionKey, defaults.ReducedMotion);
    WarnProblems(file);
    return settings;
}

void PlayerSettings::Write(crumb::SettingsFile& file) const {
    file.Set(k_PlacementKey, NameOf(Placement));
    file.Set(k_SizeKey, NameOf(Size));
    file.Set(k_MotionKey, ReducedMotion);
    std::filesystem::path movedTo;
    const crumb::FileWriteResult written = file.Save(&movedTo);
    if (!movedTo.empty())
        crumb::Warn("settings: the damaged " + file.Path().string() + " is kept as " +
                    movedTo.string() + "; the new settings replace it");
    if (!written) crumb::Warn("settings: not kept for the next run: " + written.Error);
}
