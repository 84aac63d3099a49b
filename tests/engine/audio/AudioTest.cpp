// The scene's Audio service: without a device it counts what the game set off, an effect fired
// many times a frame plays once per gap of game time, and a connected output hears exactly the
// played effects unless muted.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/audio/Audio.hpp"
#include "engine/audio/PlayQueue.hpp"
#include "tests/support/FrameLoops.hpp"

namespace {

using crumb::Audio;
using crumb::Sound;

float Loudest(crumb::AudioOutput& output, size_t frames = 512) {
    std::vector<float> out(frames);
    output.Render(out);
    float peak = 0;
    for (float s : out)
        peak = std::max(peak, std::fabs(s));
    return peak;
}

TEST(Audio, WithoutADeviceEachPlayIsCountedByEffect) {
    crumb::Scene scene;
    Audio& audio = scene.Service<Audio>();
    EXPECT_FALSE(audio.Connected());
    audio.Play(Sound::Pop);
    audio.Play(Sound::Tick);
    crumb::test::RunFrames(scene, 6);  // 0.1 s, past the gap
    audio.Play(Sound::Pop);
    EXPECT_EQ(audio.Played(Sound::Pop), 2);
    EXPECT_EQ(audio.Played(Sound::Tick), 1);
    EXPECT_EQ(audio.Played(Sound::Fanfare), 0);
    EXPECT_EQ(audio.PlayedInAll(), 3);
}

TEST(Audio, AnEffectFiredAThousandTimesASecondPlaysOncePerGap) {
    crumb::Scene scene;
    Audio& audio = scene.Service<Audio>();
    // 1,000 coins a second at 60 frames a second: about 17 payments a frame, for two seconds.
    for (int frame = 0; frame < 120; ++frame) {
        for (int coin = 0; coin < 17; ++coin)
            audio.Play(Sound::Coin);
        audio.Play(Sound::Tick);
        scene.RunFrame(1.0f / 60);
    }
    // A clink every third frame (0.05 s), never two within 0.05 s.
    EXPECT_EQ(audio.Played(Sound::Coin), 40);
    EXPECT_EQ(audio.Played(Sound::Tick), 40) << "each effect keeps its own gap";
}

TEST(Audio, AConnectedOutputHearsThePlayedEffectsAndMutingSilencesItAtOnce) {
    crumb::Scene scene;
    Audio& audio = scene.Service<Audio>();
    auto output = std::make_shared<crumb::AudioOutput>(22050);
    audio.Connect(output);
    EXPECT_EQ(Loudest(*output), 0.0f) << "nothing played yet";

    audio.Play(Sound::Fanfare);
    EXPECT_GT(Loudest(*output), 0.1f);
    audio.SetMuted(true);
    EXPECT_EQ(Loudest(*output), 0.0f) << "the playing fanfare stops";
    crumb::test::RunFrames(scene, 6);
    audio.Play(Sound::Pop);
    EXPECT_EQ(Loudest(*output), 0.0f);
    EXPECT_EQ(audio.Played(Sound::Pop), 1) << "muted effects still count";

    audio.SetMuted(false);
    EXPECT_EQ(Loudest(*output), 0.0f) << "unmuting does not bring back what was cut";
    crumb::test::RunFrames(scene, 6);
    audio.Play(Sound::Pop);
    EXPECT_GT(Loudest(*output), 0.1f);
}

TEST(Audio, AMutedSceneConnectsMuted) {
    crumb::Scene scene;
    Audio& audio = scene.Service<Audio>();
    audio.SetMuted(true);
    auto output = std::make_shared<crumb::AudioOutput>(22050);
    audio.Connect(output);
    output->Request(Sound::Ding);  // as if queued just before the mute reached the device
    EXPECT_EQ(Loudest(*output), 0.0f);
}

TEST(PlayQueue, HandsOverInOrderAndRefusesWhenFull) {
    crumb::PlayQueue<int, 4> queue;
    EXPECT_FALSE(queue.Pop());
    for (int round = 0; round < 3; ++round) {  // around the ring more than once
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(queue.Push(i));
        EXPECT_FALSE(queue.Push(99));
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(queue.Pop(), i);
        EXPECT_FALSE(queue.Pop());
    }
}

}  // namespace
