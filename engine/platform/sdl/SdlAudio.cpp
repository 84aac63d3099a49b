/*
 * Opens an SDL output device whose callback has an AudioOutput fill each buffer. OpenDevice starts
 * the device without a scene, and Connect later hands the same AudioOutput to the scene's Audio;
 * Open does both in turn.
 */
#include "engine/platform/sdl/SdlAudio.hpp"

#include <SDL.h>

#include <span>

#include "engine/audio/Audio.hpp"

namespace crumb {
namespace {

void Pull(void* userdata, Uint8* stream, int bytes) {
    auto* output = static_cast<AudioOutput*>(userdata);
    // SDL counts in bytes and Render in samples: 2048 bytes are 512 mono floats.
    output->Render({reinterpret_cast<float*>(stream), static_cast<size_t>(bytes) / sizeof(float)});
}

}  // namespace

std::unique_ptr<SdlAudio> SdlAudio::Open(Audio& audio, std::string& whyNot) {
    auto device = OpenDevice(whyNot);
    if (device) device->Connect(audio);
    return device;
}

std::unique_ptr<SdlAudio> SdlAudio::OpenDevice(std::string& whyNot) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        whyNot = std::string("SDL has no audio: ") + SDL_GetError();
        return nullptr;
    }
    auto output = std::make_shared<AudioOutput>(SampleRate);
    SDL_AudioSpec wanted{};
    wanted.freq = SampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    wanted.samples = 512;  // about 12 ms: a tick lands with its pickup
    wanted.callback = &Pull;
    wanted.userdata = output.get();
    SDL_AudioSpec got{};
    // The final 0 allows no change of format, so Pull can rely on getting mono floats.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, 0);
    if (device == 0) {
        whyNot = std::string("SDL cannot open a sound device: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // SDL opens a device paused; the callback runs from here on.
    SDL_PauseAudioDevice(device, 0);
    return std::unique_ptr<SdlAudio>(new SdlAudio(device, std::move(output)));
}

void SdlAudio::Connect(Audio& audio) {
    audio.Connect(output);
}

SdlAudio::SdlAudio(uint32_t device, std::shared_ptr<AudioOutput> output)
    : device(device), output(std::move(output)) {}

SdlAudio::~SdlAudio() {
    // Closing comes first because the callback holds a bare pointer to the output, which is
    // released after this body.
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace crumb
