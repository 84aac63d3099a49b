/*
 * Loads, saves and applies the kept mute choice. Loading turns a damaged or misshapen file into a
 * warning and the default, sound on, so callers need no error path. Toggling runs the other way:
 * Audio changes first, then the state it reports is written out. The overloads without a folder
 * resolve the data folder and forward.
 */
#include "engine/audio/AudioSettings.hpp"

#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/audio/Audio.hpp"
#include "engine/scene/Log.hpp"
#include "engine/storage/DataFolder.hpp"

namespace crumb {

namespace {
constexpr size_t MaxFileSize = 64 * 1024;
}  // namespace

AudioSettings LoadAudioSettings(const std::filesystem::path& dataFolder) {
    AudioSettings settings;
    const std::filesystem::path file = dataFolder / AudioSettings::FileName;
    std::error_code missing;
    // With an error_code, a check that fails returns false instead of throwing, so a path that
    // cannot be examined counts as missing and gives the defaults without a warning.
    if (!std::filesystem::exists(file, missing)) return settings;
    std::string text, error;
    if (!ReadWholeFile(file, text, &error, MaxFileSize)) {
        Warn("sound settings: " + error + "; sound stays on");
        return settings;
    }
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        Warn(file.string() + ": not JSON at byte " + std::to_string(e.byte) +
             "; sound stays on (delete the file or fix it to {\"muted\": true})");
        return settings;
    } catch (const nlohmann::json::out_of_range&) {  // a number no double holds, such as 1e999
        Warn(file.string() + ": holds a number too large for any setting; sound stays on");
        return settings;
    }
    // On a value that is not an object, such as [1] or 3, find returns end(), so the lookup may
    // come before the is_object test.
    const auto muted = document.find("muted");
    if (!document.is_object() || muted == document.end()) {
        Warn(file.string() + ": expected an object with \"muted\"; sound stays on");
    } else if (!muted->is_boolean()) {
        Warn(file.string() + ": \"muted\" should be true or false; sound stays on");
    } else {
        settings.Muted = muted->get<bool>();
    }
    return settings;
}

FileWriteResult SaveAudioSettings(const std::filesystem::path& dataFolder,
                                  const AudioSettings& settings) {
    const nlohmann::json document{{"muted", settings.Muted}};
    return WriteFileAtomically(dataFolder / AudioSettings::FileName, document.dump() + "\n", true,
                               true);
}

AudioSettings LoadAudioSettings() {
    return LoadAudioSettings(ResolveDataFolder());
}

FileWriteResult SaveAudioSettings(const AudioSettings& settings) {
    return SaveAudioSettings(ResolveDataFolder(), settings);
}

void RestoreKeptMute(Audio& audio) {
    // The first ask is used up before the file is read, so a failed load is not retried and later
    // calls leave the scene's mute state alone.
    if (audio.FirstAskForKeptChoice()) audio.SetMuted(LoadAudioSettings().Muted);
}

void ToggleMute(Audio& audio, const std::filesystem::path& dataFolder) {
    audio.SetMuted(!audio.Muted());
    Narrate(audio.Muted() ? "sound off (M turns it on)" : "sound on");
    if (auto written = SaveAudioSettings(dataFolder, {audio.Muted()}); !written)
        Warn("the sound setting is not kept for the next run: " + written.Error);
}

void ToggleMute(Audio& audio) {
    ToggleMute(audio, ResolveDataFolder());
}

}  // namespace crumb
