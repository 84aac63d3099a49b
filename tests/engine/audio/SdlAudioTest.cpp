// The SDL sound device on SDL's dummy driver: it opens, connects the scene's Audio, pulls
// samples on its own thread, and either side may go first.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "engine/audio/Audio.hpp"
#include "engine/platform/sdl/SdlAudio.hpp"

namespace {

// Compares the sample count with its value at the start of the call, looking again every 5 ms. One
// increase is enough, so a working device returns early and only a stalled one costs the full 5
// seconds.
bool Pulls(const crumb::SdlAudio& device) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    const uint64_t before = device.Output().SamplesRendered();
    while (std::chrono::steady_clock::now() < until) {
        if (device.Output().SamplesRendered() > before) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

class SdlAudioTest : public testing::Test {
protected:
    // Must be in place before Open, as SDL looks the driver up when audio starts; the 1 replaces a
    // value that was already set.
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }
};

TEST_F(SdlAudioTest, OpensConnectsAndPullsWhicheverSideGoesFirst) {
    for (const bool sceneFirst : {true, false}) {
        SCOPED_TRACE(sceneFirst ? "the scene goes first" : "the device goes first");
        auto scene = std::make_unique<crumb::Scene>();
        crumb::Audio& audio = scene->Service<crumb::Audio>();
        std::string whyNot;
        auto device = crumb::SdlAudio::Open(audio, whyNot);
        ASSERT_NE(device, nullptr) << whyNot;
        EXPECT_TRUE(audio.Connected());
        EXPECT_EQ(device->Output().SampleRate(), crumb::SdlAudio::SampleRate);
        audio.Play(crumb::Sound::Fanfare);
        EXPECT_TRUE(Pulls(*device));
        // With sceneFirst the device briefly outlives the scene and the last reset does nothing;
        // otherwise that reset destroys the scene after the device. Do not use audio from here on.
        if (sceneFirst) scene.reset();
        device.reset();
        scene.reset();
    }
}

}  // namespace
