/*
 * Builds each effect from a short table of tones and noise bursts. Synthesize picks the table;
 * Render adds the entries onto a silent Canvas, where they may overlap, then scales the sum to the
 * shared peak. Gains therefore matter only relative to each other within one clip.
 */
#include "engine/audio/Synth.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace crumb {
namespace {

constexpr float TwoPi = 6.2831853f;
// Onsets and ends ramp over this long, so no clip starts or stops with a click.
constexpr float Ramp = 0.004f;

// A tone whose pitch slides linearly from From to To; odd harmonics make it brassy.
struct Tone {
    // Times are in seconds, pitches in Hz, and Decay is the exponential fall per second. The
    // tables below fill the fields by position, so their order matters.
    float Start, Length, From, To, Gain, Decay;
    int Harmonics = 1;
};

// Filtered white noise. Smooth is a one-pole low-pass coefficient (1 keeps the raw noise);
// Bright keeps what the low-pass removes instead; Flutter is a tremolo rate in Hz.
struct Hiss {
    float Start, Length, Gain, Decay, Smooth;
    bool Bright = false;
    float Flutter = 0;
};

// Linear ramps at both ends times an exponential fall. A 0.01 s burst rises for 0.004 s, holds for
// 0.002 s and falls for 0.004 s before decay is applied; under 0.008 s the ramps meet before
// reaching 1.
float Envelope(float t, float length, float decay) {
    const float edges = std::min({1.0f, t / Ramp, std::max(0.0f, length - t) / Ramp});
    return edges * std::exp(-t * decay);
}

class Canvas {
public:
    Canvas(int rate, float seconds)
        : rate(rate), samples(static_cast<size_t>(seconds * static_cast<float>(rate)), 0.0f) {}

    void Add(const Tone& tone) {
        double phase = 0;
        ForEach(tone.Start, tone.Length, [&](float t) {
            const float f = tone.From + (tone.To - tone.From) * (t / tone.Length);
            // Phase is summed step by step because the pitch moves; computing it as f * t would
            // sweep at the wrong rate. Halfway through Pop, f is 900 - 640 * 0.5 = 580 Hz.
            phase += static_cast<double>(TwoPi * f / static_cast<float>(rate));
            float wave = 0;
            for (int h = 1; h <= tone.Harmonics; h += 2)
                wave += static_cast<float>(std::sin(phase * h)) / static_cast<float>(h);
            return tone.Gain * Envelope(t, tone.Length, tone.Decay) * wave;
        });
    }

    void Add(const Hiss& hiss) {
        float low = 0;
        ForEach(hiss.Start, hiss.Length, [&](float t) {
            const float white = NextNoise();
            // At Smooth = 1, low equals the raw noise and Bright's difference would be silence, so
            // Bright needs a smaller value.
            low += hiss.Smooth * (white - low);
            float level = hiss.Gain * Envelope(t, hiss.Length, hiss.Decay);
            if (hiss.Flutter > 0) level *= 0.6f + 0.4f * std::sin(TwoPi * hiss.Flutter * t);
            return level * (hiss.Bright ? white - low : low);
        });
    }

    // Consumes the canvas, as the samples are moved out. A silent canvas skips the scaling, which
    // would divide by zero.
    SoundClip Normalised() && {
        float peak = 0;
        for (float s : samples)
            peak = std::max(peak, std::fabs(s));
        if (peak > 0) {
            for (float& s : samples)
                s *= ClipPeak / peak;
        }
        return {std::move(samples), rate};
    }

private:
    // Calls wave in sample order, which its running phase or filter state relies on, with time
    // counted from the entry's own start. Samples past the clip's end are dropped, closing ramp
    // included, so Start + Length should fit: Coin's 0.06 + 0.3 just fills 0.36 s.
    template <class Wave>
    void ForEach(float start, float length, Wave wave) {
        const size_t first = static_cast<size_t>(start * static_cast<float>(rate));
        const size_t count = static_cast<size_t>(length * static_cast<float>(rate));
        for (size_t i = 0; i < count && first + i < samples.size(); ++i)
            samples[first + i] += wave(static_cast<float>(i) / static_cast<float>(rate));
    }

    // A fixed seed: the clips are the same every run.
    float NextNoise() {
        // An xorshift step: a zero state would stay zero for good, so the seed must not be zero.
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        return static_cast<float>(noise) / 2147483648.0f - 1.0f;
    }

    int rate;
    std::vector<float> samples;
    uint32_t noise = 0x2545f491u;
};

SoundClip Render(int rate, float seconds, std::initializer_list<Tone> tones,
                 std::initializer_list<Hiss> hisses = {}) {
    Canvas canvas(rate, seconds);
    for (const Tone& tone : tones)
        canvas.Add(tone);
    for (const Hiss& hiss : hisses)
        canvas.Add(hiss);
    return std::move(canvas).Normalised();
}

// The notes of a rising C major arpeggio that ends on a held octave.
SoundClip Fanfare(int rate) {
    constexpr float Step = 0.13f;
    constexpr int Brass = 5;
    // Notes start 0.13 s apart but last 0.16 s, so neighbours overlap by 0.03 s; the final pair
    // ends at 0.39 + 0.7 = 1.09 s, inside the clip.
    return Render(rate, 1.1f,
                  {{0 * Step, 0.16f, 523.25f, 523.25f, 1, 3, Brass},
                   {1 * Step, 0.16f, 659.25f, 659.25f, 1, 3, Brass},
                   {2 * Step, 0.16f, 783.99f, 783.99f, 1, 3, Brass},
                   {3 * Step, 0.7f, 1046.5f, 1046.5f, 1, 2.5f, Brass},
                   {3 * Step, 0.7f, 783.99f, 783.99f, 0.5f, 2.5f, Brass}});
}

}  // namespace

SoundClip Synthesize(Sound sound, int rate) {
    switch (sound) {
        case Sound::Pop:
            return Render(rate, 0.09f, {{0, 0.09f, 900, 260, 1, 28}});
        case Sound::Tick:
            return Render(rate, 0.035f, {{0, 0.035f, 3200, 3000, 1, 110}},
                          {{0, 0.01f, 0.4f, 300, 1}});
        case Sound::Coin:
            return Render(rate, 0.36f,
                          {{0, 0.3f, 2093, 2093, 0.6f, 12},
                           {0.06f, 0.3f, 3136, 3136, 1, 10},
                           {0.06f, 0.3f, 7527, 7527, 0.2f, 22}});
        case Sound::Chop:
            return Render(rate, 0.14f, {{0, 0.14f, 180, 70, 1, 30}}, {{0, 0.12f, 0.8f, 35, 0.3f}});
        case Sound::Rustle:
            return Render(rate, 0.4f, {}, {{0, 0.4f, 1, 4, 0.6f, true, 22}});
        case Sound::Ding:
            return Render(rate, 1.0f,
                          {{0, 1.0f, 1568, 1568, 1, 4.5f},
                           {0, 1.0f, 4328, 4328, 0.35f, 9},
                           {0, 1.0f, 8467, 8467, 0.12f, 14}});
        case Sound::Fanfare:
            return Fanfare(rate);
        // Not an effect: it falls through to an empty clip, which Mixer::Start ignores.
        case Sound::Count:
            break;
    }
    return {{}, rate};
}

}  // namespace crumb
