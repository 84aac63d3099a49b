// Pickups flying to their HUD icon, a thousand at once: the work of their Item components in
// one physics step (the goal from the icon's screen point, the move toward it, the turn).
//
// Only the fixed-update pass is timed, from the frame's last input hook to its first hook after
// the pass; the frames run 0.02 s, one physics step each. The camera stands far off, so the goal
// 10 in front of it lies far from the pickups and none arrives; every 20 steps, before they are
// 15 from the player, the pickups are put back where they started, still in flight.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/support/BenchFarm.hpp"
#include "game/items/Item.hpp"
#include "game/items/ObjectPooler.hpp"
#include "tests/support/FarmJson.hpp"

namespace {

using crumb::Quaternion;
using crumb::Vector3;
using Clock = std::chrono::steady_clock;

constexpr float Step = 0.02f;
constexpr int PoolSize = 1000;
constexpr int StepsBetweenPutBacks = 20;  // 8 units of flight at 20 per second

const std::string PickupJson = R"({"objects": [{"name": "Chocolate", "components": [
    {"type": "Item", "fields": {"itemName": "Chocolate", "targetRotation": [-45, 0, 0],
                                "Kinematic": true}},
    {"type": "Rigidbody", "fields": {"Mass": 0.2, "Drag": 0.5, "AngularDrag": 0.5}},
    {"type": "BoxCollider", "fields": {"Size": [0.32, 0.1, 0.2]}}],
  "children": [{"name": "Model"}]}]})";

class FlyingPickups {
public:
    // A pool of 1,000 pickups, `count` of them handed out and released.
    FlyingPickups(int count) {
        farm.WriteTemplate("Pickups/Chocolate", PickupJson);
        scene = &farm.Load(
            crumb::test::FarmJson(crumb::test::PanelJson("ChocolatePanel"),
                                  crumb::test::PoolJson("Chocolate", "Pickups/Chocolate", PoolSize),
                                  "", "[0, 6, -1000]"));
        for (int i = 0; i < count; ++i) {
            // A cube 5 wide beside the player, apart enough that no two bodies touch.
            const Vector3 at{static_cast<float>(i % 10) * 0.5f - 2.5f,
                             1 + static_cast<float>(i / 10 % 10) * 0.5f,
                             static_cast<float>(i / 100 % 10) * 0.5f - 2.5f};
            crumb::GameObject* pickup =
                ObjectPooler::Instance()->SpawnFromPool("Chocolate", at, Quaternion::Identity());
            items.push_back(pickup->GetComponent<Item>());
            starts.push_back(at);
            items.back()->Move();
        }
        scene->AddFrameHook(crumb::FramePhase::Input, [this] { passStart = Clock::now(); });
        scene->AddFrameHook(crumb::FramePhase::FixedAnimators, [this] {
            passTime += Clock::now() - passStart;
            ++steps;
        });
    }

    // One frame of one physics step; the seconds its fixed-update pass took.
    double Step() {
        const int before = steps;
        passTime = {};
        scene->RunFrame(::Step);
        return steps == before + 1 ? std::chrono::duration<double>(passTime).count() : -1;
    }

    void PutBack() {
        for (size_t i = 0; i < items.size(); ++i) {
            crumb::Transform& transform = items[i]->GetTransform();
            transform.SetPosition(starts[i]);
            transform.SetRotation(Quaternion::Identity());
        }
    }

    int Flying() const {
        int flying = 0;
        for (const Item* item : items)
            flying += item->Flying() && item->GetGameObject().ActiveSelf();
        return flying;
    }

private:
    crumb::bench::BenchFarm farm;
    crumb::Scene* scene = nullptr;
    std::vector<Item*> items;
    std::vector<Vector3> starts;
    Clock::time_point passStart;
    Clock::duration passTime{};
    int steps = 0;
};

// With no pickup out, what is left is the pass over the rest of the farm.
void BM_PickupsFlyingStep(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    FlyingPickups pickups(count);
    int sinceCheck = 0;
    for (auto _ : state) {
        const double seconds = pickups.Step();
        if (seconds < 0) {
            state.SkipWithError("a frame of 0.02 s ran other than one physics step");
            break;
        }
        state.SetIterationTime(seconds);
        if (++sinceCheck < StepsBetweenPutBacks) continue;
        sinceCheck = 0;
        if (pickups.Flying() != count) {
            state.SkipWithError("pickups arrived or stopped during the timed steps");
            break;
        }
        pickups.PutBack();
    }
    state.counters["flying"] = pickups.Flying();
}
BENCHMARK(BM_PickupsFlyingStep)
    ->Arg(0)
    ->Arg(PoolSize)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
