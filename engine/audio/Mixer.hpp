#pragma once
// Sums a fixed number of voices into one mono stream. Made once; starting a voice and mixing
// allocate nothing, so both may run on the device's thread.

#include <array>
#include <cstdint>
#include <span>

#include "engine/audio/Synth.hpp"

namespace crumb {

class Mixer {
public:
    static constexpr int Voices = 8;

    // The clip must outlive its voice; a full mixer gives the oldest voice to the new clip.
    void Start(const SoundClip& clip, float gain = 1.0f);
    // Writes the next samples of every playing voice, summed and softly limited below full scale.
    void Mix(std::span<float> out);
    void StopAll();
    int Playing() const;

    // Passes quiet sums through unchanged and bends loud ones towards, never past, full scale.
    static float SoftLimit(float sum);

private:
    struct Voice {
        const float* Samples = nullptr;
        uint32_t Length = 0;
        uint32_t Position = 0;
        float Gain = 0;
        uint64_t Started = 0;  // start order, to find the oldest
        bool Playing() const { return Position < Length; }
    };

    Voice& FreeOrOldest();

    std::array<Voice, Voices> voices{};
    uint64_t starts = 0;
};

}  // namespace crumb
