// The effects made in code, checked as sound without a device: long enough to hear and short
// enough not to drag, loud but below full scale, unclipped, and free of clicks at either end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/Synth.hpp"

namespace {

using crumb::Sound;

struct Expected {
    Sound Effect;
    float ShortestSeconds, LongestSeconds;
};

constexpr Expected Effects[] = {
    {Sound::Pop, 0.04f, 0.15f},   {Sound::Tick, 0.01f, 0.06f}, {Sound::Coin, 0.15f, 0.5f},
    {Sound::Chop, 0.08f, 0.25f},  {Sound::Rustle, 0.2f, 0.6f}, {Sound::Ding, 0.5f, 1.5f},
    {Sound::Fanfare, 0.8f, 1.6f},
};
static_assert(std::size(Effects) == crumb::SoundCount, "every effect has its expectations");

float Rms(const std::vector<float>& samples) {
    double sum = 0;
    for (float s : samples)
        sum += static_cast<double>(s) * s;
    return static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())));
}

// The longest run of samples stuck at the clip's peak: a flat top is clipping.
int LongestRunAtPeak(const std::vector<float>& samples, float peak) {
    int longest = 0, run = 0;
    for (float s : samples) {
        run = std::fabs(s) >= peak - 1e-6f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

TEST(Synth, EveryEffectIsAudibleUnclippedAndOfItsLength) {
    for (const int rate : {22050, 44100}) {
        for (const Expected& e : Effects) {
            SCOPED_TRACE(std::string(crumb::SoundName(e.Effect)) + " at " + std::to_string(rate));
            const crumb::SoundClip clip = crumb::Synthesize(e.Effect, rate);
            ASSERT_EQ(clip.SampleRate, rate);
            ASSERT_FALSE(clip.Samples.empty());
            EXPECT_GE(clip.Seconds(), e.ShortestSeconds);
            EXPECT_LE(clip.Seconds(), e.LongestSeconds);

            float peak = 0;
            for (float s : clip.Samples) {
                ASSERT_TRUE(std::isfinite(s));
                peak = std::max(peak, std::fabs(s));
            }
            EXPECT_LE(peak, 1.0f);
            EXPECT_NEAR(peak, crumb::ClipPeak, 1e-4f) << "every effect as loud as the others";
            EXPECT_GT(Rms(clip.Samples), 0.02f) << "audible, not a lone spike";
            EXPECT_LE(LongestRunAtPeak(clip.Samples, peak), 2);
            // Starting or stopping away from zero would click.
            EXPECT_LT(std::fabs(clip.Samples.front()), 0.02f);
            EXPECT_LT(std::fabs(clip.Samples.back()), 0.02f);
        }
    }
}

TEST(Synth, AnEffectSoundsTheSameEveryRun) {
    for (const Expected& e : Effects) {
        SCOPED_TRACE(crumb::SoundName(e.Effect));
        EXPECT_EQ(crumb::Synthesize(e.Effect, 22050).Samples,
                  crumb::Synthesize(e.Effect, 22050).Samples);
    }
}

}  // namespace
