#pragma once
// The sound device: SDL2 opens the default output (mono float at 44.1 kHz, converted by SDL to
// what the hardware takes) and pulls the scene's effects from an AudioOutput on its own thread.

#include <cstdint>
#include <memory>
#include <string>

namespace crumb {

class Audio;
class AudioOutput;

class SdlAudio {
public:
    static constexpr int SampleRate = 44100;

    // Null with the reason when SDL has no output device to give.
    static std::unique_ptr<SdlAudio> Open(Audio& audio, std::string& whyNot);
    // The device alone, playing silence until connected: it touches no scene, so it may be
    // opened on another thread while the main thread goes on (no other thread may start or
    // stop an SDL subsystem meanwhile).
    static std::unique_ptr<SdlAudio> OpenDevice(std::string& whyNot);
    // On the scene's thread: the scene's effects play on the device from now on.
    void Connect(Audio& audio);
    ~SdlAudio();
    const AudioOutput& Output() const { return *output; }
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

private:
    SdlAudio(uint32_t device, std::shared_ptr<AudioOutput> output);
    uint32_t device;
    // Shared with the scene's Audio: whichever of the two goes last frees it, and the device
    // is closed (its thread stopped) before this reference goes.
    std::shared_ptr<AudioOutput> output;
};

}  // namespace crumb
