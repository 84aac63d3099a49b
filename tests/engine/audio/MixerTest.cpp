// The mixer's voices: sums pass through while quiet, loud sums are bent below full scale, a
// voice ends with its clip, and a full mixer gives up its oldest voice.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "engine/audio/Mixer.hpp"

namespace {

using crumb::Mixer;
using crumb::SoundClip;

SoundClip Constant(float value, size_t length = 4096) {
    return {std::vector<float>(length, value), 22050};
}

std::vector<float> MixOnce(Mixer& mixer, size_t frames = 256) {
    std::vector<float> out(frames, -9.0f);  // junk: Mix must overwrite every sample
    mixer.Mix(out);
    return out;
}

TEST(Mixer, SumsQuietVoicesExactlyAndSilenceIsZero) {
    Mixer mixer;
    EXPECT_EQ(MixOnce(mixer), std::vector<float>(256, 0.0f));
    const SoundClip a = Constant(0.2f), b = Constant(-0.05f);
    mixer.Start(a);
    mixer.Start(b, 2.0f);
    for (float s : MixOnce(mixer))
        ASSERT_FLOAT_EQ(s, 0.1f);
    EXPECT_EQ(mixer.Playing(), 2);
}

TEST(Mixer, LoudSumsStayBelowFullScaleAndKeepTheirOrder) {
    Mixer mixer;
    const SoundClip loud = Constant(0.5f);
    for (int i = 0; i < Mixer::Voices; ++i)
        mixer.Start(loud);
    for (float s : MixOnce(mixer)) {
        ASSERT_LT(s, 1.0f);
        ASSERT_GT(s, 0.9f) << "eight loud voices still sound loud";
    }
    float previous = Mixer::SoftLimit(-8.0f);
    for (float x = -8.0f; x <= 8.0f; x += 0.01f) {
        const float y = Mixer::SoftLimit(x);
        ASSERT_LT(std::fabs(y), 1.0f) << x;
        ASSERT_GE(y, previous) << "louder in, never softer out, at " << x;
        ASSERT_NEAR(Mixer::SoftLimit(-x), -y, 1e-6f);
        ASSERT_LT(y - previous, 0.011f) << "no jump at " << x;
        previous = y;
    }
}

TEST(Mixer, AVoiceEndsWithItsClip) {
    Mixer mixer;
    const SoundClip shortClip = Constant(0.25f, 100);
    mixer.Start(shortClip);
    const std::vector<float> out = MixOnce(mixer);
    EXPECT_FLOAT_EQ(out[99], 0.25f);
    EXPECT_FLOAT_EQ(out[100], 0.0f);
    EXPECT_EQ(mixer.Playing(), 0);
    EXPECT_EQ(MixOnce(mixer), std::vector<float>(256, 0.0f));
}

TEST(Mixer, AFullMixerDropsItsOldestVoice) {
    Mixer mixer;
    // Voice k plays k thousandths, so the sum tells which voice went.
    std::array<SoundClip, Mixer::Voices + 1> clips;
    for (int k = 1; k <= Mixer::Voices; ++k) {
        clips[static_cast<size_t>(k)] = Constant(0.001f * static_cast<float>(k));
        mixer.Start(clips[static_cast<size_t>(k)]);
    }
    EXPECT_NEAR(MixOnce(mixer, 8)[0], 0.036f, 1e-6f);
    const SoundClip newest = Constant(0.1f);
    mixer.Start(newest);
    EXPECT_EQ(mixer.Playing(), Mixer::Voices);
    EXPECT_NEAR(MixOnce(mixer, 8)[0], 0.036f - 0.001f + 0.1f, 1e-6f);
    mixer.Start(newest);  // the next to go is the second oldest
    EXPECT_NEAR(MixOnce(mixer, 8)[0], 0.036f - 0.003f + 0.2f, 1e-6f);
}

}  // namespace
