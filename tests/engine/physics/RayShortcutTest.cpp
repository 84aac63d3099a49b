// A ray for the nearest hit passes over the broadphase's fixed objects away from it: it must
// report what the walk of the whole broadphase reports, to the bit, also as objects come to rest
// near it, move, appear and go.
#include <array>
#include <bit>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>

#include "engine/physics/RayShortcuts.hpp"
#include "tests/engine/physics/PhysicsFixture.hpp"

namespace crumb::test {
namespace {

bool OnlyNamedA(const Collider& c) {
    return c.Name().starts_with("A");
}

// A ray's answer as bits, so that equal means equal to the bit (and a -0 is not a +0).
struct Answer {
    bool Hit = false;
    const Collider* Found = nullptr;
    std::array<uint32_t, 7> Bits{};

    explicit Answer(const RaycastHit& h, bool hit)
        : Hit(hit), Found(hit ? h.HitCollider : nullptr) {
        if (!hit) return;
        const float values[7] = {h.Point.x,  h.Point.y,  h.Point.z, h.Normal.x,
                                 h.Normal.y, h.Normal.z, h.Distance};
        for (int i = 0; i < 7; ++i)
            Bits[i] = std::bit_cast<uint32_t>(values[i]);
    }
    bool operator==(const Answer&) const = default;
};

struct Ray {
    Vector3 From, Direction;
    float Length;
};

class RayShortcut : public PhysicsFixture {
protected:
    void SetUp() override {
        Ground();
        Box("A Tilted Box", {2, 1, 0}, {1, 0.6f, 2}).GetTransform().SetEulerAngles({20, 35, 10});
        Box("A Slab", {-2, 0.5f, 1}, {0.05f, 1, 1.5f}).GetTransform().SetEulerAngles({0, 60, 0});
        Sphere("Ball", {0, 0.5f, 2}, 0.5f);
        Sphere("A Zone", {0, 1, -2}, 0.8f, true);
        GameObject& post = Object("Post", {-1, 1, -1});
        post.AddComponent<CapsuleCollider>().SetRadius(0.3f);
        post.GetTransform().SetEulerAngles({0, 0, 30});
        GameObject& log = Object("A Log", {1, 0.3f, -2});
        auto& capsule = log.AddComponent<CapsuleCollider>();
        capsule.SetDirection(Axis::X);
        capsule.SetRadius(0.25f);
        // A body's compound is Bullet's to test: it must still mix with the others.
        GameObject& crate = Box("Crate", {0, 2, 0}, {0.5f, 0.5f, 0.5f});
        Body(crate, false).SetIsKinematic(true);
        RunPhysicsSteps(scene, 1);
    }

    // Rays that pass each shape at the edge of its silhouette, inside it and just outside,
    // short rays down onto the ground like the character's, and rays at random.
    static std::vector<Ray> Rays() {
        std::vector<Ray> rays;
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(-1, 1);
        auto direction = [&] {
            Vector3 d{unit(random), unit(random), unit(random)};
            return d == Vector3::Zero() ? Vector3::Up() : d.Normalized();
        };
        const struct {
            Vector3 Centre;
            float Reach;  // from the centre to the edge of the shape's silhouette, about
        } targets[] = {{{2, 1, 0}, 0.9f},  {{-2, 0.5f, 1}, 0.6f}, {{0, 0.5f, 2}, 0.5f},
                       {{0, 1, -2}, 0.8f}, {{-1, 1, -1}, 0.8f},   {{1, 0.3f, -2}, 1.2f},
                       {{0, 2, 0}, 0.35f}};
        const float offsets[] = {-0.3f,  -0.05f, -0.011f, -0.009f, -0.001f, 0,
                                 0.001f, 0.009f, 0.011f,  0.02f,   0.05f,   0.2f};
        for (const auto& target : targets) {
            for (float offset : offsets) {
                for (int i = 0; i < 12; ++i) {
                    const Vector3 d = direction();
                    Vector3 side = Vector3::Cross(d, direction());
                    if (side == Vector3::Zero()) side = Vector3::Cross(d, Vector3::Right());
                    const Vector3 passing =
                        target.Centre + side.Normalized() * (target.Reach + offset);
                    const float before = 0.5f + 3 * (unit(random) + 1);
                    rays.push_back({passing - d * before, d, before + 1 + unit(random)});
                }
            }
            for (int i = 0; i < 10; ++i)  // from inside
                rays.push_back({target.Centre + direction() * 0.1f, direction(), 4});
        }
        for (int i = 0; i < 400; ++i) {
            const Vector3 foot{4 * unit(random), 0.1f + 0.02f * unit(random), 4 * unit(random)};
            rays.push_back({foot, Vector3::Down(), 0.2f + 0.1f * unit(random)});
        }
        for (int i = 0; i < 1500; ++i) {
            const Vector3 from{4 * unit(random), 1.5f + 2 * unit(random), 4 * unit(random)};
            rays.push_back({from, direction(), 6 * (unit(random) + 1.05f)});
        }
        return rays;
    }
};

Answer Cast(PhysicsWorld& world, const Ray& ray, bool nearby, RaycastOptions options = {}) {
    detail::NearbyFixedRays = nearby;
    RaycastHit hit;
    const bool found = world.Raycast(ray.From, ray.Direction, ray.Length, hit, options);
    detail::NearbyFixedRays = true;
    return Answer(hit, found);
}

std::string Describe(const Ray& ray) {
    std::ostringstream text;
    text << "ray from (" << ray.From.x << ", " << ray.From.y << ", " << ray.From.z << ") along ("
         << ray.Direction.x << ", " << ray.Direction.y << ", " << ray.Direction.z << "), "
         << ray.Length << " long";
    return text.str();
}

TEST_F(RayShortcut, EveryRayReportsWhatTheWholeWalkReports) {
    const RaycastOptions variants[] = {{}, {.IncludeTriggers = true}, {.Only = &OnlyNamedA}};
    int hits = 0, misses = 0;
    for (const RaycastOptions& options : variants) {
        for (const Ray& ray : Rays()) {
            const Answer nearby = Cast(World(), ray, true, options);
            ASSERT_EQ(nearby, Cast(World(), ray, false, options)) << Describe(ray);
            (nearby.Hit ? hits : misses)++;
        }
    }
    // The table has to hold both kinds for the comparison to mean anything.
    EXPECT_GT(hits, 1000);
    EXPECT_GT(misses, 1000);
}

// A character's ground ray walking across the ground in steps of a few centimetres, as the world
// around it changes: boxes placed under its path, moved and taken away, balls dropped beside it
// that come to rest (and join the fixed objects) or roll into it.
TEST_F(RayShortcut, AWalkingGroundRaySeesWhatComesAndGoesNearIt) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1, 1);
    // Two boxes in one place: a ray meets both at once, and the walk's order says which it reports.
    // The crates around give the fixed tree some depth.
    for (int twin = 0; twin < 2; ++twin)
        Box("Twin", {-0.5f, 0.03f, 0.3f}, {0.3f, 0.06f, 0.4f});
    for (int crate = 0; crate < 150; ++crate)
        Box("Crate", {8 * unit(random), 0.2f, 3 + 5 * unit(random)}, {0.3f, 0.3f, 0.3f});
    GameObject* step = nullptr;
    int onStep = 0, onTwin = 0;
    for (int i = 0; i < 600; ++i) {
        const float x = -3 + 0.01f * i;
        const Ray ray{{x, 0.1f, 0.3f}, Vector3::Down(), 0.2f};
        if (i % 60 == 10) {  // a ball dropped beside the path, to roll, settle and sleep
            Body(Sphere("Ball", {x + 0.4f + 0.2f * unit(random), 1, 0.3f + 0.3f * unit(random)},
                        0.15f));
        }
        if (i % 150 == 20) step = &Box("Step", {x + 0.3f, 0.03f, 0.3f}, {0.2f, 0.06f, 0.4f});
        if (step && i % 150 == 90) step->GetTransform().SetPosition({x + 0.2f, 0.02f, 0.3f});
        if (step && i % 150 == 120) {
            scene.Destroy(*step);
            step = nullptr;
        }
        RunPhysicsSteps(scene, 1 + i % 3);
        const Answer nearby = Cast(World(), ray, true);
        ASSERT_EQ(nearby, Cast(World(), ray, false)) << Describe(ray) << " at step " << i;
        ASSERT_TRUE(nearby.Hit) << Describe(ray);
        onStep += nearby.Found->Name() == "Step";
        onTwin += nearby.Found->Name() == "Twin";
    }
    // The path crossed the boxes while they stood: the ray saw them come and go.
    EXPECT_GT(onStep, 40);
    EXPECT_LT(onStep, 300);
    EXPECT_GT(onTwin, 20);
}

}  // namespace
}  // namespace crumb::test
