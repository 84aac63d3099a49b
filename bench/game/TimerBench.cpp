// The delayed-call timer's per-frame check with many calls pending and none due.

#include <benchmark/benchmark.h>

#include "engine/scene/Scene.hpp"
#include "game/core/Timer.hpp"

namespace {

struct Sleeper : crumb::Component {
    void Wake() {}
};

void BM_TimerFrameNoneDue(benchmark::State& state) {
    crumb::Scene scene;
    crumb::GameObject& object = scene.CreateObject("GameManager");
    Timer& timer = object.AddComponent<Timer>();
    Sleeper& sleeper = object.AddComponent<Sleeper>();
    scene.Start();
    // A delay of 1e6 keeps these calls pending for the whole run, so each check walks the same
    // number of entries.
    for (int64_t i = 0; i < state.range(0); ++i) {
        timer.Add(Timer::Callback::Bind(&sleeper, &Sleeper::Wake), 1e6f, "");
    }
    // Calls the timer directly instead of running a scene frame, so the rest of a frame's work
    // stays out of the time.
    for (auto _ : state)
        timer.OnUpdate();
    benchmark::DoNotOptimize(timer.Events().size());
}
BENCHMARK(BM_TimerFrameNoneDue)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
