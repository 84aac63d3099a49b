// Playing allocates nothing, on either thread: the game's Play and the device's Render, with
// every voice busy and the oldest being taken over.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/audio/Audio.hpp"
#include "tests/support/CountingNew.hpp"

namespace {

TEST(AudioAllocations, PlayingAndMixingAllocateNothing) {
    crumb::Scene scene;
    crumb::Audio& audio = scene.Service<crumb::Audio>();
    auto output = std::make_shared<crumb::AudioOutput>(44100);
    audio.Connect(output);
    std::vector<float> buffer(512);
    int frame = 0;
    const size_t allocations = crumb::test::AllocationsOnceWarm(
        [&] {
            for (size_t i = 0; i < crumb::SoundCount; ++i)
                audio.Play(static_cast<crumb::Sound>((i + static_cast<size_t>(frame)) %
                                                     crumb::SoundCount));
            output->Render(buffer);
            scene.RunFrame(0.06f);  // past the gap, so every effect plays each time
            ++frame;
        },
        5, 200);
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(audio.PlayedInAll(), 205 * static_cast<int>(crumb::SoundCount));
}

}  // namespace
