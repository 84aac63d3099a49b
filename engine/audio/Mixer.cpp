#include "engine/audio/Mixer.hpp"

#include <algorithm>
#include <cmath>

namespace crumb {
namespace {
// Below this a sum is left alone; above it the limiter's curve takes over.
constexpr float Knee = 0.6f;
// Where the curve levels off: a little under full scale, so that rounding never reaches it.
constexpr float Ceiling = 0.98f;
}  // namespace

float Mixer::SoftLimit(float sum) {
    const float size = std::fabs(sum);
    if (size <= Knee) return sum;
    const float room = Ceiling - Knee;
    const float bent = Knee + room * std::tanh((size - Knee) / room);
    return std::copysign(bent, sum);
}

Mixer::Voice& Mixer::FreeOrOldest() {
    Voice* oldest = &voices.front();
    for (Voice& voice : voices) {
        if (!voice.Playing()) return voice;
        if (voice.Started < oldest->Started) oldest = &voice;
    }
    return *oldest;
}

void Mixer::Start(const SoundClip& clip, float gain) {
    if (clip.Samples.empty()) return;
    Voice& voice = FreeOrOldest();
    voice = {clip.Samples.data(), static_cast<uint32_t>(clip.Samples.size()), 0, gain, ++starts};
}

void Mixer::Mix(std::span<float> out) {
    std::fill(out.begin(), out.end(), 0.0f);
    for (Voice& voice : voices) {
        const uint32_t count =
            std::min<uint32_t>(voice.Length - voice.Position, static_cast<uint32_t>(out.size()));
        const float* from = voice.Samples + voice.Position;
        for (uint32_t i = 0; i < count; ++i)
            out[i] += from[i] * voice.Gain;
        voice.Position += count;
    }
    for (float& sample : out)
        sample = SoftLimit(sample);
}

void Mixer::StopAll() {
    for (Voice& voice : voices)
        voice.Position = voice.Length;
}

int Mixer::Playing() const {
    return static_cast<int>(
        std::count_if(voices.begin(), voices.end(), [](const Voice& v) { return v.Playing(); }));
}

}  // namespace crumb
