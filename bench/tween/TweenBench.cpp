// Frame cost of many concurrent tweens, the cost of starting one, and proof that steady play
// allocates nothing.

#include <benchmark/benchmark.h>

#include <vector>

#include "engine/tween/TweenManager.hpp"
#include "tests/support/CountingNew.hpp"

namespace crumb {
namespace {

constexpr float FrameTime = 1.0f / 60.0f;

// Keeps one tween running on its object for ever: each completion starts the next, so the
// pool recycles slots every frame as the game does.
struct Mover : Component {
    int Kind = 0;
    int Round = 0;
    float Fill = 0.0f;

    void SetFill(float value) { Fill = value; }
    void Restart() {
        ++Round;
        const float duration = 0.5f + 0.25f * static_cast<float>((Round + Kind) % 7);
        Transform& t = GetTransform();
        TweenHandle tween;
        switch (Kind % 3) {
            case 0:
                tween = Tween::Move(t, {static_cast<float>(Round % 5), 0, 0}, duration);
                break;
            case 1:
                tween = Tween::Scale(t, Vector3::One() * (Round % 2 ? 2.0f : 1.0f), duration);
                break;
            default:
                tween = Tween::Float(*this, 0.0f, 1.0f, duration,
                                     Delegate<void(float)>::Bind(this, &Mover::SetFill));
        }
        tween.SetEase(Ease::OutBack).OnComplete(Delegate<void()>::Bind(this, &Mover::Restart));
    }
};

std::vector<Mover*> AddMovers(Scene& scene, int count) {
    std::vector<Mover*> movers;
    for (int i = 0; i < count; ++i) {
        auto& mover = scene.CreateObject("Mover").AddComponent<Mover>();
        mover.Kind = i;
        movers.push_back(&mover);
    }
    scene.Start();
    return movers;
}

void SetAllocationCounter(benchmark::State& state, uint64_t allocations, uint64_t operations) {
    state.counters["allocs_per_op"] =
        static_cast<double>(allocations) / static_cast<double>(operations ? operations : 1);
    if (allocations > 0) state.SkipWithError("heap allocations in steady state");
}

void BM_TweenFrame(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Scene scene;
    TweenManager& tweens = scene.Service<TweenManager>();
    tweens.SetCapacity(static_cast<size_t>(count), 50);
    for (Mover* mover : AddMovers(scene, count))
        mover->Restart();
    for (int i = 0; i < 180; ++i)
        scene.RunFrame(FrameTime);  // every tween has completed and been restarted by now

    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = test::HeapAllocations();
        scene.RunFrame(FrameTime);
        allocations += test::HeapAllocations() - before;
    }
    if (tweens.ActiveTweens() != static_cast<size_t>(count)) {
        state.SkipWithError("tweens were lost");
        return;
    }
    SetAllocationCounter(state, allocations, state.iterations());
    state.counters["per_tween"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * count,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TweenFrame)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The same tweens without churn: none ends, so the pass walks slots and objects in memory order.
void BM_TweenFrameNoneEnding(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Scene scene;
    scene.Service<TweenManager>().SetCapacity(static_cast<size_t>(count), 50);
    for (Mover* mover : AddMovers(scene, count))
        Tween::LocalMove(mover->GetTransform(), {1, 2, 3}, 1e9f);
    for (int i = 0; i < 3; ++i)
        scene.RunFrame(FrameTime);
    for (auto _ : state)
        scene.RunFrame(FrameTime);
    state.counters["per_tween"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * count,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TweenFrameNoneEnding)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The floor under any tween pass: one write of each object's local position through its pose,
// in memory order, with no tween at all. Its 100,000 frame against its 10,000 frame shows what
// the machine's memory costs once the objects outgrow the caches.
void BM_TransformWritesOnly(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Scene scene;
    std::vector<TransformPose*> poses;
    for (Mover* mover : AddMovers(scene, count))
        poses.push_back(&mover->GetTransform().Pose());
    float x = 0.0f;
    for (auto _ : state) {
        x += 0.01f;
        for (TransformPose* pose : poses)
            pose->SetLocalPosition({x, 0, 0});
        benchmark::ClobberMemory();
    }
    state.counters["per_object"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * count,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TransformWritesOnly)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Starting a tween as gameplay does: through the shorthand, with an ease and a completion.
void BM_StartTween(benchmark::State& state) {
    constexpr int Batch = 1000;
    Scene scene;
    TweenManager& tweens = scene.Service<TweenManager>();
    tweens.SetCapacity(Batch, 50);
    std::vector<Mover*> movers = AddMovers(scene, Batch);

    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = test::HeapAllocations();
        for (Mover* mover : movers) {
            Tween::Move(mover->GetTransform(), {1, 2, 3}, 0.5f)
                .SetEase(Ease::OutBack)
                .OnComplete(Delegate<void()>::Bind(mover, &Mover::Restart));
        }
        allocations += test::HeapAllocations() - before;
        state.PauseTiming();
        tweens.KillAll();
        tweens.Update(0.0f);  // returns the slots to the pool
        state.ResumeTiming();
    }
    SetAllocationCounter(state, allocations, state.iterations() * Batch);
    state.counters["per_start"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * Batch,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StartTween)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace crumb
