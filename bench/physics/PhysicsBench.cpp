// One physics step of a farm-sized world: trees of kinematic wood pieces, fields of crop
// triggers, pickups in flight, the character and the ground; awake and asleep. And the cost of
// a closest-hit ray in it.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/physics/Physics.hpp"

namespace crumb {
namespace {

// Builds the world once per benchmark; the scene owns the objects, and the raw pointers kept here
// refer to components in it.
class FarmWorld {
public:
    FarmWorld() {
        Box("Ground", {0, -0.5f, 0}, {120, 1, 120});
        // Thirty trees in a row, 3 apart, from x -45 to 42.
        for (int tree = 0; tree < 30; ++tree)
            Tree({-45.0f + 3.0f * tree, 0, -20});
        // The column comes from the remainder, but z uses float division and so grows by 1/30 with
        // each plant: plant 45 stands at x 0, z 6.5.
        for (int plant = 0; plant < 300; ++plant) {
            GameObject& crop =
                Box("Plant", {-15.0f + plant % 30, 0.25f, 5.0f + plant / 30.0f * 1.0f},
                    {0.4f, 0.5f, 0.4f});
            crop.GetComponent<BoxCollider>()->SetIsTrigger(true);
        }
        // All 200 start at the same point and overlap; LaunchPickups spreads them out before the
        // first step.
        for (int i = 0; i < 200; ++i) {
            GameObject& pickup = Object("Pickup", {0, 1, 0});
            // Logs, loaves and coins settle like boxes (a ball would roll on for ever).
            pickup.AddComponent<BoxCollider>().SetSize({0.3f, 0.2f, 0.3f});
            pickups.push_back(&pickup.AddComponent<Rigidbody>());
        }
        GameObject& player = Object("Player", {0, 0, 0});
        auto& capsule = player.AddComponent<CapsuleCollider>();
        capsule.SetRadius(0.3f);
        capsule.SetHeight(1.8f);
        // Half the height of 1.8, which puts the capsule's lowest point at the object's origin,
        // level with the ground's top at y 0.
        capsule.SetCenter({0, 0.9f, 0});
        character = &player.AddComponent<Rigidbody>();
        // Without this the capsule could tip over while Walk pushes it.
        character->SetConstraints(FreezeRotation);
        LaunchPickups();
        // The step benchmarks take their totals from LastStepStats, so step timing is switched on
        // here.
        World().TimeSteps(true);
    }

    PhysicsWorld& World() { return scene.Service<PhysicsWorld>(); }

    // Pickups popping out of the field as the scythe cuts it: up and sideways, as the game
    // throws them.
    void LaunchPickups() {
        // Thirty to a row, at seven staggered heights: pickup 37 starts at x -8, y 1.2, z 6.
        for (size_t i = 0; i < pickups.size(); ++i) {
            Rigidbody& body = *pickups[i];
            body.GetTransform().SetPosition({-15.0f + static_cast<float>(i % 30),
                                             0.6f + static_cast<float>(i % 7) * 0.3f,
                                             5.0f + static_cast<float>(i / 30)});
            // Clears what is left of the last flight, so that on a relaunch the impulse does not
            // add to it.
            body.SetVelocity(Vector3::Zero());
            body.AddForce(
                {scene.GetRandom().Range(-1.6f, 1.6f), 4, scene.GetRandom().Range(-1.6f, 1.6f)},
                ForceMode::Impulse);
        }
    }

    // Turns round every 100 steps: steps 100 to 199 go toward negative x, the next hundred back.
    // The vertical speed is kept, so falling is left to the physics.
    void Walk(int step) {
        const float side = (step / 100) % 2 ? -1.0f : 1.0f;
        character->SetVelocity({2.5f * side, character->Velocity().y, 0});
    }

    // Looks at the pickups and the character only; the trees' kinematic pieces are not asked.
    bool AllAsleep() const {
        for (Rigidbody* body : pickups) {
            if (!body->IsSleeping()) return false;
        }
        return character->IsSleeping();
    }

    Scene scene;
    std::vector<Rigidbody*> pickups;
    Rigidbody* character = nullptr;

private:
    GameObject& Object(const char* name, Vector3 position) {
        GameObject& object = scene.CreateObject(name);
        object.GetTransform().SetPosition(position);
        return object;
    }
    GameObject& Box(const char* name, Vector3 position, Vector3 size) {
        GameObject& object = Object(name, position);
        object.AddComponent<BoxCollider>().SetSize(size);
        return object;
    }
    // Ten stacked pieces, each its own kinematic body, as a standing tree holds them.
    void Tree(Vector3 base) {
        // Pieces are 0.4 tall with centres 0.4 apart, so each rests exactly on the one below, and
        // the tree reaches from its base to 4 above it.
        for (int piece = 0; piece < 10; ++piece) {
            GameObject& wood =
                Box("Wood", base + Vector3{0, 0.2f + 0.4f * piece, 0}, {0.5f, 0.4f, 0.5f});
            auto& body = wood.AddComponent<Rigidbody>();
            body.SetIsKinematic(true);
            body.SetUseGravity(false);
        }
    }
};

// Turns summed seconds into microseconds per step. The share is relative to the simulation, not to
// the whole step: over 10 steps, 3 ms in all with 2 ms of simulation gives 200, 100 and 0.5.
void ReportSplit(benchmark::State& state, double step, double simulation) {
    const double n = static_cast<double>(state.iterations());
    state.counters["bullet_us"] = simulation / n * 1e6;
    state.counters["engine_us"] = (step - simulation) / n * 1e6;
    state.counters["engine_share"] = simulation > 0 ? (step - simulation) / simulation : 0;
}

void BM_StepAwake(benchmark::State& state) {
    FarmWorld farm;
    PhysicsWorld& world = farm.World();
    int step = 0;
    double total = 0, simulation = 0;
    for (auto _ : state) {
        // Throws the pickups up again every 60 steps so that they don't settle and fall asleep;
        // the pause keeps the relaunch out of the benchmark's own time.
        if (++step % 60 == 0) {
            state.PauseTiming();
            farm.LaunchPickups();
            state.ResumeTiming();
        }
        farm.Walk(step);
        world.Step();
        total += world.LastStepStats().StepSeconds;
        simulation += world.LastStepStats().SimulationSeconds;
    }
    ReportSplit(state, total, simulation);
}
BENCHMARK(BM_StepAwake)->Unit(benchmark::kMicrosecond);

void BM_StepAsleep(benchmark::State& state) {
    FarmWorld farm;
    PhysicsWorld& world = farm.World();
    // Walk is not called here, as setting the character's velocity would work against its coming
    // to rest. The limit of 2000 steps ends the wait if some body never sleeps.
    for (int i = 0; i < 2000 && !farm.AllAsleep(); ++i)
        world.Step();
    if (!farm.AllAsleep()) state.SkipWithError("the world did not fall asleep");
    double total = 0, simulation = 0;
    for (auto _ : state) {
        world.Step();
        total += world.LastStepStats().StepSeconds;
        simulation += world.LastStepStats().SimulationSeconds;
    }
    ReportSplit(state, total, simulation);
}
BENCHMARK(BM_StepAsleep)->Unit(benchmark::kMicrosecond);

void BM_RaycastClosest(benchmark::State& state) {
    FarmWorld farm;
    PhysicsWorld& world = farm.World();
    // Lets the pickups leave their launch grid first; the world then stands still while the rays
    // are timed.
    for (int i = 0; i < 30; ++i)
        world.Step();
    // Ground checks, and rays across the field and the trees.
    std::vector<std::pair<Vector3, Vector3>> rays;
    Random& random = farm.scene.GetRandom();
    // Rays are drawn before the timed loop, which keeps the random generator out of the
    // measurement.
    for (int i = 0; i < 256; ++i) {
        Vector3 origin{random.Range(-40.0f, 40.0f), random.Range(0.1f, 3.0f),
                       random.Range(-25.0f, 15.0f)};
        // Odd rays point straight down from at most 3 above the ground, well within the cast
        // length of 10; even ones run mostly sideways.
        Vector3 direction = i % 2 ? Vector3::Down()
                                  : Vector3{random.Range(-1.0f, 1.0f), random.Range(-0.3f, 0.1f),
                                            random.Range(-1.0f, 1.0f)};
        rays.emplace_back(origin, direction);
    }
    size_t i = 0;
    int hits = 0;
    for (auto _ : state) {
        // Cycles through the 256 rays for as many iterations as the benchmark asks.
        const auto& [origin, direction] = rays[i++ % rays.size()];
        RaycastHit hit;
        hits += world.Raycast(origin, direction, 10, hit);
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit_share"] =
        static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RaycastClosest);

}  // namespace
}  // namespace crumb
