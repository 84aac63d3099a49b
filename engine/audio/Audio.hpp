#pragma once
// Sound effects for the game: `scene.Service<crumb::Audio>().Play(crumb::Sound::Coin)`.
// With no device connected (headless runs, tests) Play only counts, so a test can see which
// effects a game event set off. A device backend (engine/platform/sdl/SdlAudio) makes an
// AudioOutput, connects it, and pulls samples from it on its own thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

#include "engine/audio/Mixer.hpp"
#include "engine/audio/PlayQueue.hpp"
#include "engine/audio/Sound.hpp"
#include "engine/audio/Synth.hpp"
#include "engine/scene/Scene.hpp"

namespace crumb {

// What a device plays from: every effect rendered once, the mixer and the request queue.
// Request and SetMuted belong to the game thread, Render to the device's thread.
class AudioOutput {
public:
    explicit AudioOutput(int sampleRate);

    bool Request(Sound sound);
    void SetMuted(bool muted);
    void Render(std::span<float> out);

    int SampleRate() const { return sampleRate; }
    // Samples the device has pulled so far: whether it is running at all.
    uint64_t SamplesRendered() const { return rendered.load(std::memory_order_relaxed); }
    const SoundClip& Clip(Sound sound) const { return clips[IndexOf(sound)]; }

private:
    int sampleRate;
    std::array<SoundClip, SoundCount> clips;
    Mixer mixer;
    PlayQueue<Sound, 64> requests;
    std::atomic<bool> muted{false};
    std::atomic<uint64_t> rendered{0};
};

class Audio : public SceneService {
public:
    // An effect set off more often than this (coins paid a thousand a second) plays once per
    // gap of game time; the others are dropped and not counted.
    static constexpr double MinGap = 0.05;

    explicit Audio(Scene& scene);

    void Play(Sound sound);
    // How often each effect played since the scene began.
    int Played(Sound sound) const { return counts[IndexOf(sound)]; }
    int PlayedInAll() const;

    bool Muted() const { return muted; }
    void SetMuted(bool value);
    // True on the first call only: the choice kept in the data folder is read once per scene,
    // by whichever asks first (the window, the settings panel).
    bool FirstAskForKeptChoice() { return !std::exchange(keptChoiceAsked, true); }

    // The device's side; null disconnects. The mute state carries over to it.
    void Connect(std::shared_ptr<AudioOutput> output);
    bool Connected() const { return output != nullptr; }

private:
    Scene& scene;
    std::array<int, SoundCount> counts{};
    std::array<double, SoundCount> lastPlayed;
    bool muted = false;
    bool keptChoiceAsked = false;
    std::shared_ptr<AudioOutput> output;
};

}  // namespace crumb
