#pragma once
// The player's sound setting, kept as `audio.json` in the data folder: {"muted": true}.
// The window's M key flips it and writes it back.

#include <filesystem>

#include "engine/storage/AtomicFile.hpp"

namespace crumb {

class Audio;

struct AudioSettings {
    bool Muted = false;

    static constexpr const char* FileName = "audio.json";
};

// Never fails: a missing file gives the defaults; a damaged one, or a value of the wrong kind,
// gets one warning naming the file and the place, and the defaults for what could not be read.
AudioSettings LoadAudioSettings(const std::filesystem::path& dataFolder);
// Replaces the file whole (WriteFileAtomically), creating the folder when it is missing.
FileWriteResult SaveAudioSettings(const std::filesystem::path& dataFolder,
                                  const AudioSettings& settings);
// The same in the app's data folder (engine/storage/DataFolder.hpp).
AudioSettings LoadAudioSettings();
FileWriteResult SaveAudioSettings(const AudioSettings& settings);

// Mutes the scene's sound when the data folder says so; read once per scene, so a damaged file
// warns once however many parts of the game ask.
void RestoreKeptMute(Audio& audio);

// What the mute key does: flips the scene's sound, says so, and keeps the choice in the data
// folder for the next run (a warning when it cannot be written; the flip stands either way).
void ToggleMute(Audio& audio, const std::filesystem::path& dataFolder);
void ToggleMute(Audio& audio);

}  // namespace crumb
