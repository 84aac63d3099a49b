#pragma once
// Renders each effect into mono float samples from sines, noise and envelopes, so the game
// ships no sound files. Every clip is normalised to the same peak, below full scale.

#include <vector>

#include "engine/audio/Sound.hpp"

namespace crumb {

struct SoundClip {
    std::vector<float> Samples;  // mono, in [-ClipPeak, ClipPeak]
    int SampleRate = 0;

    float Seconds() const {
        return SampleRate > 0 ? static_cast<float>(Samples.size()) / static_cast<float>(SampleRate)
                              : 0.0f;
    }
};

// Leaves headroom for a few voices before the mixer's limiter has to bend them.
inline constexpr float ClipPeak = 0.5f;

// The same clip for the same effect and rate, every run.
SoundClip Synthesize(Sound sound, int sampleRate);

}  // namespace crumb
