/*
 * Runs a scene holding one particle emitter and checks particle counts, motion and states against
 * simple arithmetic. Tests get the emitter from the fixture, with the scene already started, then
 * advance time. Playing covers timed emission, while alive also covers particles still in flight
 * after it ends.
 */
#include <gtest/gtest.h>

#include "engine/particles/ParticleSystem.hpp"
#include "engine/scene/Scene.hpp"
#include "tests/support/FrameLoops.hpp"

namespace crumb {
namespace {

using test::RunSeconds;

class ParticleSystemTest : public ::testing::Test {
protected:
    // The fields are set inside the batch, before the scene starts. With playOnAwake the system is
    // already playing on return; without it, nothing is emitted until a test asks.
    ParticleSystem& MakeSystem(bool loop, bool playOnAwake = true) {
        scene.BeginBatch();
        auto& p = effect.AddComponent<ParticleSystem>();
        p.Loop = loop;
        p.PlayOnAwake = playOnAwake;
        p.Duration = 0.5f;
        p.EmissionRate = 20.0f;
        p.StartLifetime = 0.3f;
        p.StartSpeed = 2.0f;
        p.SpreadAngle = 0.0f;
        scene.EndBatch();
        scene.Start();
        return p;
    }
    Scene scene;
    // Declared after scene because its initialiser uses scene, and members initialise in order.
    GameObject& effect = scene.CreateObject("Dust");
};

TEST_F(ParticleSystemTest, StopEndsEmissionAndLiveParticlesFadeOut) {
    ParticleSystem& p = MakeSystem(true);
    EXPECT_TRUE(p.IsPlaying());
    RunSeconds(scene, 1.0f);
    EXPECT_TRUE(p.IsPlaying());
    // Twenty a second, each living 0.3 s.
    EXPECT_NEAR(static_cast<float>(p.Particles().size()), 6.0f, 1.0f);

    p.Stop();
    EXPECT_FALSE(p.IsPlaying());
    EXPECT_TRUE(p.IsAlive());
    RunSeconds(scene, 0.35f);
    EXPECT_TRUE(p.Particles().empty());
    EXPECT_FALSE(p.IsAlive());

    p.Play();
    RunSeconds(scene, 0.2f);
    EXPECT_TRUE(p.IsPlaying());
    EXPECT_FALSE(p.Particles().empty());
    p.Stop(true);
    EXPECT_TRUE(p.Particles().empty());
}

TEST_F(ParticleSystemTest, ANonLoopingSystemStopsAfterItsDuration) {
    ParticleSystem& p = MakeSystem(false);
    p.StartLifetime = 0.6f;  // none dies before emission ends, so the array counts them all
    RunSeconds(scene, 0.45f);
    EXPECT_TRUE(p.IsPlaying());
    RunSeconds(scene, 0.1f);
    EXPECT_FALSE(p.IsPlaying());
    // 0.5 s at twenty a second.
    EXPECT_NEAR(static_cast<float>(p.Particles().size()), 10.0f, 1.0f);
    // The last particle is born by 0.5 s and dies by 1.1 s; this run ends at 1.15 s.
    RunSeconds(scene, 0.6f);
    EXPECT_FALSE(p.IsAlive());

    p.Play();
    EXPECT_TRUE(p.IsPlaying());
    EXPECT_EQ(p.Time(), 0.0f);
}

TEST_F(ParticleSystemTest, ParticlesLeaveAlongTheObjectsUpAxisAtTheStartSpeed) {
    effect.GetTransform().SetPosition({1, 2, 3});
    effect.GetTransform().SetEulerAngles({90, 0, 0});  // up now points along world +z
    ParticleSystem& p = MakeSystem(true, false);
    p.Emit(1);
    // 2 units a second for 0.25 s moves z from 3 to 3.5, within the 0.3 s lifetime.
    RunSeconds(scene, 0.25f);
    ASSERT_EQ(p.Particles().size(), 1u);
    const Particle& dot = p.Particles()[0];
    EXPECT_TRUE(Vector3::Approximately(dot.Position, {1, 2, 3.5f}, 1e-3f));
    EXPECT_EQ(dot.Size, p.StartSize);
    EXPECT_FALSE(p.IsPlaying());

    p.GravityModifier = 1.0f;
    p.Clear();
    p.Emit(1);
    RunSeconds(scene, 0.2f);
    // The launch is along z, so gravity alone gives y about -9.81 * 0.2 = -1.96.
    EXPECT_LT(p.Particles()[0].Velocity.y, -1.9f);
}

TEST_F(ParticleSystemTest, TheArrayNeverOverflowsAndDeactivationClears) {
    ParticleSystem& p = MakeSystem(true);
    p.StartLifetime = 10.0f;
    p.EmissionRate = 1000.0f;
    // Asks for about 500 particles, none old enough to die, so Capacity must stay below that.
    RunSeconds(scene, 0.5f);
    EXPECT_EQ(p.Particles().size(), ParticleSystem::Capacity);

    effect.SetActive(false);
    EXPECT_FALSE(p.IsAlive());
    effect.SetActive(true);  // plays on awake again, as a pooled effect is handed out
    EXPECT_TRUE(p.IsPlaying());
}

}  // namespace
}  // namespace crumb
