// What sound costs: making every effect at start (on the game's thread, before the first frame)
// and mixing one device buffer with every voice busy (on the device's thread, every 12 ms).

#include <benchmark/benchmark.h>

#include <vector>

#include "engine/audio/Audio.hpp"

namespace crumb {
namespace {

void BM_MakeEveryEffect(benchmark::State& state) {
    for (auto _ : state) {
        AudioOutput output(44100);
        benchmark::DoNotOptimize(output.Clip(Sound::Fanfare).Samples.data());
    }
}
BENCHMARK(BM_MakeEveryEffect)->Unit(benchmark::kMillisecond);

void BM_MixABufferOfEightVoices(benchmark::State& state) {
    AudioOutput output(44100);
    std::vector<float> buffer(512);
    // Eight new voices a buffer: each takes over the oldest, as a burst of effects would.
    for (auto _ : state) {
        for (int i = 0; i < Mixer::Voices; ++i)
            output.Request(i % 2 ? Sound::Ding : Sound::Fanfare);
        output.Render(buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_MixABufferOfEightVoices)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace crumb
