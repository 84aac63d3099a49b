// Frame cost of the scene core: the update walk over many components, and delayed calls that
// are pending but not due.

#include <benchmark/benchmark.h>

#include "engine/scene/Scene.hpp"

namespace crumb {
namespace {

constexpr float FrameTime = 1.0f / 60.0f;

struct Ticker : Component {
    int Ticks = 0;
    void OnUpdate() override { ++Ticks; }
};

struct Passive : Component {};

// Invoke takes its target as a string, so Ring is registered under the very name
// BM_FrameWithPendingInvokes passes.
struct Waiter : Component {
    void OnCreate() override { RegisterMethod("Ring", &Waiter::Ring); }
    void Ring() { benchmark::DoNotOptimize(this); }
};

template <class T>
void AddObjects(Scene& scene, int count) {
    for (int i = 0; i < count; ++i)
        scene.CreateObject("Object").AddComponent<T>();
}

// Starts the scene and times one frame per iteration, after three untimed ones. A positive
// callsPerFrame adds per_call, the measured time divided by all calls: 100 iterations of 10000
// calls in 0.01 s give 10 ns. Zero leaves the counter out.
void RunFrames(benchmark::State& state, Scene& scene, int callsPerFrame) {
    scene.Start();
    for (int i = 0; i < 3; ++i)
        scene.RunFrame(FrameTime);  // first starts and step lists
    for (auto _ : state)
        scene.RunFrame(FrameTime);
    if (callsPerFrame > 0) {
        state.counters["per_call"] =
            benchmark::Counter(static_cast<double>(state.iterations()) * callsPerFrame,
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

void BM_FrameWithUpdatingComponents(benchmark::State& state) {
    Scene scene;
    const int count = static_cast<int>(state.range(0));
    AddObjects<Ticker>(scene, count);
    RunFrames(state, scene, count);
}
BENCHMARK(BM_FrameWithUpdatingComponents)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same updating components plus as many that override no step: these should cost nothing.
void BM_FrameWithUpdatingAndPassiveComponents(benchmark::State& state) {
    Scene scene;
    const int count = static_cast<int>(state.range(0));
    AddObjects<Ticker>(scene, count);
    AddObjects<Passive>(scene, count);
    // Divides by the Tickers alone, so any cost of the Passive objects shows as a higher per_call
    // than in the benchmark above.
    RunFrames(state, scene, count);
}
BENCHMARK(BM_FrameWithUpdatingAndPassiveComponents)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_FrameWithPendingInvokes(benchmark::State& state) {
    Scene scene;
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        auto& waiter = scene.CreateObject("Waiter").AddComponent<Waiter>();
        // At 1/60 s a frame the earliest call is due after some 60 million frames. Whole seconds
        // are exact in a float of this size, so each call has its own due time.
        waiter.Invoke("Ring", 1e6f + static_cast<float>(i));
    }
    RunFrames(state, scene, 0);
    // Every call must still be waiting, or the timed frames did more than carry pending ones.
    if (scene.GetScheduler().PendingInvokes() != static_cast<size_t>(count)) {
        state.SkipWithError("a delayed call ran or was lost");
    }
}
BENCHMARK(BM_FrameWithPendingInvokes)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The fixed cost of a frame without objects, a baseline for the figures above.
void BM_EmptyFrame(benchmark::State& state) {
    Scene scene;
    RunFrames(state, scene, 0);
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace crumb
